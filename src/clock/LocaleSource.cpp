#include "LocaleSource.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <langinfo.h>
#include <locale.h>

namespace LocaleSource {

namespace {

const QString twelveHourDefault = QStringLiteral("%I:%M:%S %p");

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

void takeTimeFormat(const QString &format, FormatSettings &settings)
{
    static const QRegularExpression hourDirective(QStringLiteral("%([-_0^#]?)([HkIl])"));
    static const QRegularExpression minuteDirective(QStringLiteral("%[-_0^#]?M"));
    static const QRegularExpression designator(QStringLiteral("%[-_0^#]?[pP]"));

    const QRegularExpressionMatch hour = hourDirective.match(format);
    if (!hour.hasMatch())
        return;
    const QString flag = hour.captured(1);
    const QChar letter = hour.captured(2).at(0);
    const bool padsWithZero = (letter == u'H' || letter == u'I') && flag != u"-" && flag != u"_";
    settings.leadingZero = padsWithZero ? QStringLiteral("1") : QStringLiteral("0");
    settings.hourClock = (letter == u'I' || letter == u'l') ? QStringLiteral("0") : QStringLiteral("1");

    const QRegularExpressionMatch mark = designator.match(format);
    settings.markPosition = mark.hasMatch() && mark.capturedStart() < hour.capturedStart()
            ? QStringLiteral("1")
            : QStringLiteral("0");

    const QRegularExpressionMatch minute = minuteDirective.match(format, hour.capturedEnd());
    if (minute.hasMatch()) {
        const QString between = format.mid(hour.capturedEnd(), minute.capturedStart() - hour.capturedEnd());
        if (!between.isEmpty() && !between.contains(u'%'))
            settings.timeSeparator = between;
    }
}

void takeDateFormat(const QString &format, FormatSettings &settings)
{
    QString pattern;
    QString separator;
    QString literal;
    bool directiveSeen = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) != u'%' || i + 1 >= format.size()) {
            literal += format.at(i);
            continue;
        }
        QChar flag;
        if (QStringLiteral("-_0^#").contains(format.at(i + 1)) && i + 2 < format.size())
            flag = format.at(++i);
        const QChar letter = format.at(++i);
        QString piece;
        switch (letter.unicode()) {
        case u'd': piece = flag == u'-' ? QStringLiteral("d") : QStringLiteral("dd"); break;
        case u'e': piece = QStringLiteral("d"); break;
        case u'm': piece = flag == u'-' ? QStringLiteral("m") : QStringLiteral("mm"); break;
        case u'y': piece = QStringLiteral("yy"); break;
        case u'Y': piece = QStringLiteral("yyyy"); break;
        case u'%': literal += u'%'; continue;
        default: continue;
        }
        if (directiveSeen && separator.isEmpty() && !literal.isEmpty())
            separator = literal;
        pattern += literal + piece;
        literal.clear();
        directiveSeen = true;
    }
    if (!directiveSeen)
        return;
    settings.shortDatePattern = pattern + literal;
    if (!separator.isEmpty())
        settings.dateSeparator = separator;
}

QString itemText(locale_t locale, nl_item item)
{
    QStringDecoder decoder(nl_langinfo_l(CODESET, locale));
    const char *text = nl_langinfo_l(item, locale);
    return decoder.isValid() ? decoder.decode(QByteArrayView(text)) : QString::fromLocal8Bit(text);
}

}

bool langInfo(const QByteArray &localeName, LangInfo *info)
{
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
    freelocale(locale);
    return true;
}

FormatSettings fromLangInfo(const LangInfo &info)
{
    FormatSettings settings;
    takeTimeFormat(expandTimeComposites(info.timeFormat, info.timeFormatAmPm), settings);
    takeDateFormat(expandDateComposites(info.dateFormat), settings);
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
