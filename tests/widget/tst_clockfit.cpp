/*
 * Checks by looking at the drawn pixels that the clock text fits its label on the main form and in
 * the narrow strip, and that weekday names fit their panel. Each test builds a fresh program, sets
 * its clock to a chosen time and calls the timer's handler directly. checkShownWhole() then
 * returns a description of the first fault, or an empty string, so callers can compare it or
 * collect it.
 */
#include "ClockLabel.h"
#include "ClockTexts.h"
#include "TestProgram.h"
#include "Unit1.h"
#include "Unit5.h"

#include <QFontInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Every clock text a locale gives, and every weekday name, is shown whole.
class tst_ClockFit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clockFits_data();
    void clockFits();
    void everyLocaleFits();
    void weekdayPanelFits();

private:
    void useLocale(const QByteArray &name);
    QString checkShownWhole(const QTime &time);

    std::unique_ptr<TestProgram> program;
    QByteArray savedLocale;
};

namespace {

// The columns from the first to the last that hold any of the text's colour.
QPair<int, int> inkColumns(QWidget *widget, const QColor &ink)
{
    // Renders the widget and scans it column by column; {-1, -1} means that no ink was found.
    const QImage image = widget->grab().toImage();
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are added up. For black ink a pixel of (20, 20, 19)
            // sums to 59 and counts, while (20, 20, 20) does not, so faint edge pixels are left
            // out.
            if (qAbs(pixel.red() - ink.red()) + qAbs(pixel.green() - ink.green()) + qAbs(pixel.blue() - ink.blue()) < 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

bool hasLetters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

}

void tst_ClockFit::init()
{
    savedLocale = qgetenv("LC_ALL");
    program = std::make_unique<TestProgram>();
    Form1->show();
    Form5->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void tst_ClockFit::cleanup()
{
    // The program goes first, while the locale it was using is still set.
    program.reset();
    qputenv("LC_ALL", savedLocale);
}

void tst_ClockFit::useLocale(const QByteArray &name)
{
    // Changing the variable tells the form nothing. The event does, and sendEvent() has it handled
    // before this returns.
    qputenv("LC_ALL", name);
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(Form1, &change);
}

// Ticks at the time and says what is cut off or drawn in the segment face, if anything.
QString tst_ClockFit::checkShownWhole(const QTime &time)
{
    program->clock.set(time);
    Form1->Timer1Timer();
    auto *clock = static_cast<ClockLabel *>(Form1->Label1);
    auto *strip = static_cast<ClockLabel *>(Form5->Label1);
    const QString text = clock->text();
    if (text != Form1->clockText())
        return u"the label does not hold the clock text "_s + Form1->clockText();

    QWidget *page = Form1->TabSheet1;
    // The clock must leave at least the margin on the right that it has on the left: at x 10 in a
    // page 300 wide it may reach 290.
    if (clock->x() + clock->width() > page->width() - clock->x())
        return text + u": the clock ends at "_s + QString::number(clock->x() + clock->width())
                + u" in a page "_s + QString::number(page->width()) + u" wide"_s;
    const auto [first, last] = inkColumns(clock, clock->palette().color(QPalette::WindowText));
    // Ink in the very last column is taken as text that goes on past the edge.
    if (first < 0 || last >= clock->width() - 1)
        return text + u": the clock's ink runs to the label's edge"_s;
    const auto [stripFirst, stripLast] = inkColumns(strip, strip->palette().color(QPalette::WindowText));
    if (Form5->width() != strip->width() || stripFirst < 0 || stripLast >= strip->width() - 1)
        return text + u": the strip cuts the text"_s;
    for (ClockLabel *label : {clock, strip}) {
        // QFontInfo tells which font is really used, not the one asked for, so a fallback to the
        // segment face is noticed too.
        if (hasLetters(text) && QFontInfo(label->letterFont()).family().startsWith(u"DSEG"))
            return text + u": the designator is drawn in "_s + QFontInfo(label->letterFont()).family();
    }
    return {};
}

void tst_ClockFit::clockFits_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<bool>("designator");

    QTest::newRow("ru_RU") << QByteArray("ru_RU.UTF-8") << false;
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << false;
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << true;
    // The widest clock of the installed locales (everyLocaleFits says which).
    QTest::newRow("tcy_IN") << QByteArray("tcy_IN.UTF-8") << true;
}

void tst_ClockFit::clockFits()
{
    QFETCH(QByteArray, locale);
    QFETCH(bool, designator);
    useLocale(locale);
    // All 24 hours bring in one and two digit hours and each day-part text a locale may use.
    for (int hour = 0; hour < 24; ++hour)
        QCOMPARE(checkShownWhole(QTime(hour, 58, 58)), QString());
    QCOMPARE(hasLetters(Form1->Label1->text()), designator);
}

void tst_ClockFit::everyLocaleFits()
{
    QProcess lister;
    lister.start(u"locale"_s, {u"-a"_s});
    QVERIFY(lister.waitForFinished());
    QStringList names = QString::fromLocal8Bit(lister.readAllStandardOutput()).split(u'\n');
    // Takes both spellings, "utf8" and "UTF-8", and drops the empty entry after the last newline.
    names = names.filter(QRegularExpression(u"\\.utf-?8$"_s, QRegularExpression::CaseInsensitiveOption));
    if (names.size() < 100)
        QSKIP("locales-all is not installed");
    // Faults are gathered and not checked one by one, so a single run names every locale that
    // fails.
    QStringList faults;
    int widest = 0;
    QString widestName;
    for (const QString &name : std::as_const(names)) {
        useLocale(name.toLocal8Bit());
        for (const QTime &time : {QTime(8, 58, 58), QTime(20, 58, 58)}) {
            const QString fault = checkShownWhole(time);
            if (!fault.isEmpty())
                faults.append(name + u": "_s + fault);
            if (Form5->width() > widest) {
                widest = Form5->width();
                widestName = name + u" "_s + Form5->Label1->text();
            }
        }
    }
    qInfo("%lld locales; the widest strip is %d px: %s", qlonglong(names.size()), widest, qPrintable(widestName));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void tst_ClockFit::weekdayPanelFits()
{
    QLabel *panel = Form1->Panel1;
    // 3 January 2027 is a Sunday, so adding 0 to 6 days covers the week and ends on Saturday, the
    // name expected after the loop.
    const QDate sunday(2027, 1, 3);
    for (int day = 0; day < 7; ++day) {
        program->clock.set(QDateTime(sunday.addDays(day), QTime(12, 0, 0)));
        Form1->Timer1Timer();
        QVERIFY2(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width(),
                 qPrintable(panel->text()));
    }
    QCOMPARE(panel->text(), QStringLiteral("Суббота"));
    // right() is the last column inside the panel, so it has to stay strictly below the width.
    QVERIFY(panel->geometry().right() < Form1->StatusBar1->width());
}

QTEST_MAIN(tst_ClockFit)
#include "tst_clockfit.moc"
