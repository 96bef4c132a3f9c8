/*
 * Reads a locale's time and date formats from the C library and translates them into
 * FormatSettings. The texts are fetched and decoded first; then composite directives are expanded,
 * each format is split into fields and literal text, and the settings are worked out from the
 * order and kind of these pieces. Settings start from their defaults and are overwritten only
 * where the format yields something usable, so an odd format still gives a complete result. The
 * date is first tried as a purely numeric pattern and, failing that, rebuilt from its day, month
 * and year.
 */
#include "LocaleSource.h"

#include <algorithm>

#include <QList>
#include <QStringList>
#include <QStringDecoder>

#include <langinfo.h>
#include <locale.h>

namespace LocaleSource {

namespace {

// Takes the place of %r where the locale has no T_FMT_AMPM text.
const QString twelveHourDefault = QStringLiteral("%I:%M:%S %p");

// One piece of a C library format: a directive such as %-d or %OH, or the text between two.
struct Piece
{
    // Tells the two kinds of piece apart: text is filled only when this is null.
    QChar letter;   // null for literal text
    QChar flag;
    QChar modifier; // E or O
    QString text;

    bool isField() const { return !letter.isNull(); }
};

// Cuts a format into fields and the text between them: "%-d.%m" gives d with flag '-', the text
// ".", then m. Neighbouring text is gathered into one piece, so the callers can count on
// positions. A '%' at the very end has no letter to go with it and stays text.
QList<Piece> split(const QString &format)
{
    QList<Piece> pieces;
    QString literal;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) != u'%' || i + 1 >= format.size()) {
            literal += format.at(i);
            continue;
        }
        Piece field;
        // A flag or modifier is taken only if another character follows it, so that there is still
        // one left to read as the letter.
        if (QStringLiteral("-_0^#").contains(format.at(i + 1)) && i + 2 < format.size())
            field.flag = format.at(++i);
        if ((format.at(i + 1) == u'E' || format.at(i + 1) == u'O') && i + 2 < format.size())
            field.modifier = format.at(++i);
        field.letter = format.at(++i);
        // "%%" is a percent sign in the text, so it joins the running literal instead of ending
        // it.
        if (field.letter == u'%') {
            literal += u'%';
            continue;
        }
        if (!literal.isEmpty())
            pieces.append(Piece{{}, {}, {}, literal});
        literal.clear();
        pieces.append(field);
    }
    if (!literal.isEmpty())
        pieces.append(Piece{{}, {}, {}, literal});
    return pieces;
}

// Has to run before split(), since the later steps know only single fields: a %T left whole would
// hold no hour that takeTimeFormat() could find.
QString expandTimeComposites(QString format, const QString &timeFormatAmPm)
{
    const QString amPm = timeFormatAmPm.isEmpty() ? twelveHourDefault : timeFormatAmPm;
    format.replace(QStringLiteral("%T"), QStringLiteral("%H:%M:%S"));
    format.replace(QStringLiteral("%R"), QStringLiteral("%H:%M"));
    format.replace(QStringLiteral("%r"), amPm);
    return format;
}

QString expandDateComposites(QString format)
{
    format.replace(QStringLiteral("%D"), QStringLiteral("%m/%d/%y"));
    format.replace(QStringLiteral("%F"), QStringLiteral("%Y-%m-%d"));
    return format;
}

bool isHour(const Piece &piece)
{
    return piece.isField() && QStringLiteral("HIkl").contains(piece.letter);
}

// A modifier disqualifies the field, since %OM asks for other digits than the plain ones; a flag
// such as '-' does not.
bool isPlainField(const Piece &piece, QChar letter)
{
    return piece.letter == letter && piece.modifier.isNull();
}

bool isLiteral(const Piece &piece, const QString &text)
{
    return !piece.isField() && piece.text == text;
}

// The clock can show the locale's own format only when it is an hour, minutes and
// seconds with one separator, and the designator, if any, set off by a space.
QString exactTimeSeparator(QList<Piece> pieces)
{
    if (pieces.size() >= 2 && isPlainField(pieces.first(), u'p') && isLiteral(pieces.at(1), QStringLiteral(" ")))
        pieces.remove(0, 2);
    else if (pieces.size() >= 2 && isPlainField(pieces.last(), u'p')
             && isLiteral(pieces.at(pieces.size() - 2), QStringLiteral(" ")))
        pieces.remove(pieces.size() - 2, 2);
    // After the designator and its space are gone, five pieces must remain. "%I:%M:%S %p" splits
    // into seven, loses the last two and passes with ":". "%H:%M" has three and gives an empty
    // result, as does "%H:%M.%S" with its two different separators.
    if (pieces.size() != 5 || !isHour(pieces.at(0)) || !pieces.at(0).modifier.isNull()
        || pieces.at(1).isField() || !isPlainField(pieces.at(2), u'M') || pieces.at(3).isField()
        || pieces.at(3).text != pieces.at(1).text || !isPlainField(pieces.at(4), u'S'))
        return {};
    const QString separator = pieces.at(1).text;
    // Letters and digits are refused, so words or numbers between the fields never become the
    // separator.
    for (QChar c : separator) {
        if (c.isDigit() || c.isLetter())
            return {};
    }
    return separator;
}

// Works out the hour style from the first hour field and the designator's place from the first %p
// or %P. "%I:%M:%S %p" gives leadingZero "1", hourClock "0" and markPosition "0", since the
// designator comes after the hour.
void takeTimeFormat(const QString &format, FormatSettings &settings)
{
    const QList<Piece> pieces = split(format);
    qsizetype hourAt = -1;
    qsizetype markAt = -1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (hourAt < 0 && isHour(pieces.at(i)))
            hourAt = i;
        if (markAt < 0 && pieces.at(i).isField() && (pieces.at(i).letter == u'p' || pieces.at(i).letter == u'P'))
            markAt = i;
    }
    // Without an hour there is nothing to go by, and all the time settings keep their defaults.
    if (hourAt < 0)
        return;
    const Piece &hour = pieces.at(hourAt);
    // %k and %l pad with a space, as the '_' flag does, and '-' does not pad at all; these all
    // count as having no leading zero.
    const bool padsWithZero = (hour.letter == u'H' || hour.letter == u'I') && hour.flag != u'-' && hour.flag != u'_';
    settings.leadingZero = padsWithZero ? QStringLiteral("1") : QStringLiteral("0");
    settings.hourClock = (hour.letter == u'I' || hour.letter == u'l') ? QStringLiteral("0") : QStringLiteral("1");
    settings.markPosition = markAt >= 0 && markAt < hourAt ? QStringLiteral("1") : QStringLiteral("0");

    // Anything else (a text of its own between each field, a time zone, other digits)
    // gets the plain clock with ':', which is what people type for an alarm.
    const QString separator = exactTimeSeparator(pieces);
    if (!separator.isEmpty())
        settings.timeSeparator = separator;
}

// None is literal text; Other is a directive that has no counterpart in a date pattern.
enum class DateField { None, Day, Month, MonthName, Year, Weekday, Other };

// Looks at the letter alone, so callers that care about an E or O modifier must check it
// themselves.
DateField dateField(const Piece &piece)
{
    if (!piece.isField())
        return DateField::None;
    switch (piece.letter.unicode()) {
    case u'd': case u'e': return DateField::Day;
    case u'm': return DateField::Month;
    case u'b': case u'B': case u'h': return DateField::MonthName;
    case u'y': case u'Y': return DateField::Year;
    case u'a': case u'A': case u'u': case u'w': return DateField::Weekday;
    default: return DateField::Other;
    }
}

// %e pads with a space, which counts here as dropping the zero.
bool dropsZero(const Piece &piece)
{
    return piece.letter == u'e' || piece.flag == u'-' || piece.flag == u'_';
}

// Turns a field into its pattern letters. A month's name says nothing about zeros, so it follows
// the day: "%e %B" gives "d" and "m", "%d %B" gives "dd" and "mm". dayDropsZero matters for that
// case only.
QString numericPiece(const Piece &piece, bool dayDropsZero)
{
    switch (dateField(piece)) {
    case DateField::Day: return dropsZero(piece) ? QStringLiteral("d") : QStringLiteral("dd");
    case DateField::Month: return dropsZero(piece) ? QStringLiteral("m") : QStringLiteral("mm");
    case DateField::MonthName: return dayDropsZero ? QStringLiteral("m") : QStringLiteral("mm");
    case DateField::Year:
        return piece.letter == u'Y' || piece.modifier == u'E' ? QStringLiteral("yyyy") : QStringLiteral("yy");
    default: return {};
    }
}

bool isSpaceOrComma(QChar c)
{
    return c.isSpace() || c == u',';
}

// A weekday name goes together with the spaces and commas that join it to the date.
void dropWeekday(QList<Piece> &pieces)
{
    // The index stays put after a removal, because the next piece has moved into its place.
    for (qsizetype i = 0; i < pieces.size();) {
        if (dateField(pieces.at(i)) != DateField::Weekday) {
            ++i;
            continue;
        }
        pieces.removeAt(i);
        // Only one side is trimmed, the text after the weekday if there is any. In "%d %a %m" the
        // second space goes and the first still separates day from month.
        if (i < pieces.size() && !pieces.at(i).isField()) {
            QString &after = pieces[i].text;
            while (!after.isEmpty() && isSpaceOrComma(after.front()))
                after.remove(0, 1);
        } else if (i > 0 && !pieces.at(i - 1).isField()) {
            QString &before = pieces[i - 1].text;
            while (!before.isEmpty() && isSpaceOrComma(before.back()))
                before.chop(1);
        }
        // Text trimmed to nothing must not stay as a piece, or firstSeparator() could return it as
        // an empty separator.
        pieces.removeIf([](const Piece &p) { return !p.isField() && p.text.isEmpty(); });
    }
}

// Literal text the clock texts' renderer would take for a field.
bool clashesWithPattern(const QString &text, const QString &separator)
{
    for (QChar c : text) {
        // A '/' passes only where the separator is "/" itself, as in "%m/%d/%y".
        if (QStringLiteral("dmyhsDMYHS:").contains(c) || (c == u'/' && separator != u"/"))
            return true;
    }
    return text.contains(u"ampm", Qt::CaseInsensitive);
}

// The bounds leave out text at either end of the format: "%d.%m.%Y." gives "." from between day
// and month, not from the end.
QString firstSeparator(const QList<Piece> &pieces)
{
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        if (!pieces.at(i).isField() && pieces.at(i - 1).isField())
            return pieces.at(i).text;
    }
    return {};
}

// The locale's own pattern, when it has only day, month and year numbers in it.
bool takeNumericDate(const QList<Piece> &pieces, FormatSettings &settings)
{
    // "%d.%m.%Y" becomes the pattern "dd.mm.yyyy" with "." as the separator.
    const QString separator = firstSeparator(pieces);
    QString pattern;
    for (const Piece &piece : pieces) {
        const DateField field = dateField(piece);
        if (field == DateField::None) {
            if (clashesWithPattern(piece.text, separator.isEmpty() ? settings.dateSeparator : separator))
                return false;
            pattern += piece.text;
        } else if ((field == DateField::Day || field == DateField::Month || field == DateField::Year)
                   && piece.modifier.isNull()) {
            pattern += numericPiece(piece, false);
        } else {
            return false;
        }
    }
    // Written only once every piece has been accepted, so a false result leaves the settings
    // untouched for takeNamedDate().
    settings.shortDatePattern = pattern;
    if (!separator.isEmpty())
        settings.dateSeparator = separator;
    return true;
}

// A date with a month's name, or other fields the clock cannot show, becomes day,
// month and year numbers in the locale's order, joined by the punctuation after the
// first of them (the default separator where that is only spaces or words).
void takeNamedDate(const QList<Piece> &pieces, FormatSettings &settings)
{
    // "%b %e, %Y" ends up as "m/d/yyyy" with the default separator, as the text after the month is
    // only a space; "%d-%b-%Y" gives "dd/mm/yyyy" with "-".
    QList<Piece> fields;
    bool dayDropsZero = false;
    QList<DateField> seen;
    QString joint;
    for (const Piece &piece : pieces) {
        DateField field = dateField(piece);
        // Name and number count as the same field, so a format with both shows the month once, at
        // the first place.
        if (field == DateField::MonthName)
            field = DateField::Month;
        if (field == DateField::Day)
            dayDropsZero = dropsZero(piece);
        if (field != DateField::Day && field != DateField::Month && field != DateField::Year) {
            if (!piece.isField() && fields.size() == 1 && joint.isEmpty())
                joint = piece.text;
            continue;
        }
        if (seen.contains(field))
            continue;
        seen.append(field);
        // The piece is kept as it was, so numericPiece() can still tell a month's name; it runs
        // after this loop because the day may come later than the month.
        fields.append(piece);
    }
    if (fields.isEmpty())
        return;
    QString separator = joint.trimmed();
    if (separator.isEmpty() || std::any_of(separator.cbegin(), separator.cend(), [](QChar c) {
            return c.isLetterOrNumber() || c.isSpace() || c == u',';
        }))
        separator = settings.dateSeparator;
    QStringList parts;
    for (const Piece &piece : fields)
        parts.append(numericPiece(piece, dayDropsZero));
    // The pattern is always joined with '/', and the punctuation to show goes into dateSeparator.
    settings.shortDatePattern = parts.join(u'/');
    settings.dateSeparator = separator;
}

void takeDateFormat(const QString &format, FormatSettings &settings)
{
    QList<Piece> pieces = split(format);
    dropWeekday(pieces);
    // An empty format, or one that was only a weekday, keeps the default date; takeNumericDate()
    // would accept it and store a pattern without fields.
    if (std::none_of(pieces.cbegin(), pieces.cend(), [](const Piece &p) { return p.isField(); }))
        return;
    if (!takeNumericDate(pieces, settings))
        takeNamedDate(pieces, settings);
}

// The bytes are in the locale's own character set, which need not be the program's. The local
// 8-bit conversion is used only where Qt has no decoder for that set.
QString itemText(locale_t locale, nl_item item)
{
    QStringDecoder decoder(nl_langinfo_l(CODESET, locale));
    const char *text = nl_langinfo_l(item, locale);
    return decoder.isValid() ? decoder.decode(QByteArrayView(text)) : QString::fromLocal8Bit(text);
}

}
bool langInfo(const QByteArray &localeName, LangInfo *info)
{
    // LC_CTYPE is loaded along with LC_TIME because CODESET, which itemText() asks for, belongs to
    // it. The program's own locale is not changed. On failure *info stays as it was.
    const locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, localeName.constData(), locale_t(nullptr));
    if (locale == locale_t(nullptr))
        return false;
    *info = LangInfo{
        itemText(locale, T_FMT),
        itemText(locale, T_FMT_AMPM),
        itemText(locale, D_FMT),
        itemText(locale, AM_STR),
        itemText(locale, PM_STR),
    };
    // Comes after the texts are QStrings: the pointers from nl_langinfo_l() may not be used once
    // the locale is freed.
    freelocale(locale);
    return true;
}

FormatSettings fromLangInfo(const LangInfo &info)
{
    FormatSettings settings;
    takeTimeFormat(expandTimeComposites(info.timeFormat, info.timeFormatAmPm), settings);
    takeDateFormat(expandDateComposites(info.dateFormat), settings);
    // Locales with a 24-hour clock often leave these empty; each text falls back to its default
    // separately.
    if (!info.am.isEmpty())
        settings.timeAMString = info.am;
    if (!info.pm.isEmpty())
        settings.timePMString = info.pm;
    return settings;
}

FormatSettings current()
{
    LangInfo info;
    if (!langInfo(QByteArray(), &info))
        return FormatSettings();
    return fromLangInfo(info);
}

}
