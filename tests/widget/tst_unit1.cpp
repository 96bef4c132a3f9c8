/*
 * Qt tests for the main window Form1: its menus, the clock and date written by each tick, the
 * timer's aim, the colour and font dialogs and the calendar page. A new TestProgram is built for
 * each test and starts at 07:05:09.300 on 15 December 2026, on a clock the tests can set. Most
 * tests set that clock or a scripted dialog answer first, then call the form's handler directly
 * and read the result from child widgets found by name. Timer1 is left running here, as one test
 * checks how it is armed.
 */
#include "TestProgram.h"
#include "TFontDialog.h"
#include "TMonthCalendar.h"
#include "TodayCalendar.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Soon.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

class tst_Unit1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuMatchesLayout();
    void menusHaveOwnMnemonics();
    void f10OpensMenuBar();
    void formCreateShowsTimeBeforeFirstTick();
    void tickWritesClockDateAndWeekday_data();
    void tickWritesClockDateAndWeekday();
    void timerFiresJustAfterEachSecondBoundary();
    void localeChangeTakesSettingsAgain();
    void colorDialog_data();
    void colorDialog();
    void fontDialogOkAppliesFontWithColour();
    void fontDialogCancelKeepsClock();
    void fontDialogOkUnchangedKeepsClock();
    void qtDialogsSpeakRussian();
    void calendarOpensOnToday();

private:
    // Looked up by object name on each call, so no pointer is kept from a program that has ended.
    QLabel *clockLabel() const { return Form1->findChild<QLabel *>("Label1"); }
    // The clock's colour is the WindowText role of the label's palette; the dialogs and this
    // helper have to agree on that role.
    QColor clockColor() const { return clockLabel()->palette().color(QPalette::WindowText); }

    std::unique_ptr<TestProgram> program;
};

void tst_Unit1::init()
{
    program = std::make_unique<TestProgram>();
}

void tst_Unit1::cleanup()
{
    program.reset();
}

void tst_Unit1::menuMatchesLayout()
{
    auto *menuBar = Form1->findChild<QMenuBar *>("MainMenu1");
    QVERIFY(menuBar);
    QStringList captions;
    // The lambda calls itself through its last parameter, since it cannot name itself while it is
    // being initialised. The explicit void is needed because the return type would otherwise not
    // be known yet at the inner call.
    const auto addItems = [&captions](QMenu *menu, const QString &indent, const auto &addItems) -> void {
        for (QAction *item : menu->actions()) {
            // A submenu goes by the name of its QMenu, a plain item by that of its action. Each
            // level adds two spaces, so the list shows names, captions, states and nesting
            // together, and a moved item fails as surely as a renamed one.
            const QString name = item->menu() ? item->menu()->objectName() : item->objectName();
            captions << indent + name + "=" + item->text() + (item->isEnabled() ? "" : " (off)")
                            + (item->isChecked() ? " (on)" : "");
            if (item->menu())
                addItems(item->menu(), indent + "  ", addItems);
        }
    };
    for (QAction *top : menuBar->actions()) {
        captions << top->menu()->objectName() + "=" + top->text();
        addItems(top->menu(), "  ", addItems);
    }
    // The skip items have no caption and are off, as their menu has not been opened yet. The tray
    // item is expected with its note that there is no notification area.
    QCOMPARE(captions, QStringList({
        "N1=&Файл", "  N10=&Только часы...", "  N2=&Выход",
        "N3=&Установка", "  N4=&Будильник", "  slotScheduleAction=&Дни и подписи...",
        "  N8=&Цвет часов...", "  N9=&Шрифт...",
        "  repeatSoundAction=&Повторять сигнал",
        "  rememberSettingsAction=&Запоминать настройки", "  startAtLoginAction=Запускать при &входе",
        "  trayIconAction=Значок в области &уведомлений (области уведомлений нет: окно закрывает программу)",
        "  skipMenu=П&ропустить ближайший", "    skipSlot1Action= (off)", "    skipSlot2Action= (off)",
        "    noSlotToSkipAction=Нет включённых будильников (off)",
        "  snoozeMenu=&Отложить сигнал", "    snoozeOffAction=&Не откладывать (on)", "    snooze5Action=на &5 мин",
        "    snooze10Action=на 1&0 мин", "    snooze15Action=на &15 мин", "    snooze30Action=на &30 мин",
        "  fadeInAction=&Нарастание громкости",
        "  loudRingAction=Будить &громко",
        "  speakTimeAction=Произно&сить время",
        "N5=&?", "  N7=&Помощь (off)", "  N6=&О программе",
    }));
    for (QAction *optIn : {Form1->rememberSettingsAction, Form1->startAtLoginAction, Form1->speakTimeAction})
        QVERIFY(optIn->isCheckable() && !optIn->isChecked());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Quillbell :)"));
    QCOMPARE(Form1->pos(), QPoint(210, 142));
    QVERIFY(!Form1->windowIcon().isNull());

    auto *pages = Form1->findChild<QTabWidget *>("PageControl1");
    QCOMPARE(pages->tabText(0), QStringLiteral("Время"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Календарь"));
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(Form1->findChild<QLabel *>("Label2")->isHidden());
    QCOMPARE(Form1->findChild<QLabel *>("Label2")->text(), QStringLiteral("Label2"));
    // Panel0 has a fixed width of 60, while Panel1 is only held to a minimum of 50.
    QCOMPARE(Form1->findChild<QLabel *>("Panel0")->width(), 60);
    QVERIFY(Form1->findChild<QLabel *>("Panel1")->width() >= 50);
}

void tst_Unit1::menusHaveOwnMnemonics()
{
    auto *menuBar = Form1->findChild<QMenuBar *>("MainMenu1");
    // Each inner list is one level on screen at a time. A letter may return on another level, as О
    // does for N6 and snoozeMenu, but not within one.
    QList<QList<QAction *>> levels = {menuBar->actions()};
    for (QAction *top : menuBar->actions())
        levels.append(top->menu()->actions());
    // The skip items name the slots that are on.
    Form2->CheckBox1->setChecked(true);
    Form2->CheckBox3->setChecked(true);
    // Fills in the captions of the skip items without showing the menu. It has to come after both
    // slots are switched on.
    emit Form1->skipMenu->aboutToShow();
    for (QMenu *submenu : {Form1->skipMenu, Form1->snoozeMenu})
        levels.append(submenu->actions());
    for (const QList<QAction *> &level : std::as_const(levels)) {
        QList<QKeySequence> keys;
        for (QAction *action : level) {
            // A hidden item needs no key: noSlotToSkipAction has none in its caption and would
            // fail here if it were still shown with both slots on.
            if (!action->isVisible())
                continue;
            // Gives Alt with the letter marked by &, or an empty sequence when no letter is
            // marked.
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            QVERIFY2(!key.isEmpty(), qPrintable(action->text()));
            QVERIFY2(!keys.contains(key), qPrintable(action->text()));
            keys.append(key);
        }
    }
}

void tst_Unit1::f10OpensMenuBar()
{
    Form1->show();
    // The key press has to reach an active window for the menu bar to react.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    auto *menuBar = Form1->findChild<QMenuBar *>("MainMenu1");
    QTest::keyClick(Form1, Qt::Key_F10);
    QCOMPARE(menuBar->activeAction(), menuBar->actions().first());
    // The menu may take a few turns of the event loop to open, so this check waits. It is then
    // hidden, so that no open popup is left when the program ends.
    SOON_VERIFY(menuBar->actions().first()->menu()->isVisible());
    menuBar->actions().first()->menu()->hide();
}

void tst_Unit1::formCreateShowsTimeBeforeFirstTick()
{
    // The time is there from creation on, while the date panel stays empty until a tick writes it.
    // The label is also already as wide as its text needs.
    QCOMPARE(clockLabel()->text(), QStringLiteral("07:05:09"));
    QCOMPARE(Form1->findChild<QLabel *>("Panel0")->text(), QString());
    QCOMPARE(clockLabel()->width(), clockLabel()->sizeHint().width());
}

void tst_Unit1::tickWritesClockDateAndWeekday_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("clockText");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("weekday");

    QTest::newRow("last second of Tuesday")
            << QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 2)) << "23:59:59" << "15.12.2026" << "Вторник";
    QTest::newRow("midnight turns Wednesday")
            << QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0, 2)) << "00:00:00" << "16.12.2026" << "Среда";
    QTest::newRow("Saturday into Sunday")
            << QDateTime(QDate(2027, 1, 3), QTime(0, 0, 0, 5)) << "00:00:00" << "03.01.2027" << "Воскресенье";
}

void tst_Unit1::tickWritesClockDateAndWeekday()
{
    QFETCH(QDateTime, moment);
    // The second before first: a tick must follow the date as it turns.
    program->clock.set(moment.addSecs(-1));
    Form1->Timer1Timer();
    program->clock.set(moment);
    Form1->Timer1Timer();
    QTEST(clockLabel()->text(), "clockText");
    QTEST(Form1->findChild<QLabel *>("Panel0")->text(), "date");
    QTEST(Form1->findChild<QLabel *>("Panel1")->text(), "weekday");
    QCOMPARE(Form1->findChild<TMonthCalendar *>("MonthCalendar1")->today(), moment.date());
}

void tst_Unit1::timerFiresJustAfterEachSecondBoundary()
{
    auto *timer = Form1->findChild<QTimer *>("Timer1");
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    // The start is 300 ms into a second, so 700 ms are left; 2 more put the tick just past the
    // boundary and not on it, 702 in all.
    QCOMPARE(timer->interval(), 1000 - 300 + 2);

    // The clock has to go on while the window is hidden.
    Form1->hide();
    program->clock.set(QTime(7, 5, 10, 2));
    // Its tick now rather than after the 698 ms it was given.
    timer->start(0);
    SOON_COMPARE(clockLabel()->text(), QStringLiteral("07:05:10"));
    // start(0) has set the interval to 0, so the new value shows that the tick armed the timer
    // itself: 2 ms into the second, 998 are left, plus 2 makes 1000.
    QCOMPARE(timer->interval(), 1000 - 2 + 2);
    QVERIFY(timer->isActive());
}

void tst_Unit1::localeChangeTakesSettingsAgain()
{
    program->clock.set(QTime(19, 5, 8));
    Form1->Timer1Timer();
    QCOMPARE(Form1->findChild<QLabel *>("Panel0")->text(), QStringLiteral("15.12.2026"));
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "en_US.UTF-8");
    QEvent change(QEvent::LocaleChange);
    // sendEvent() delivers before it returns, so the form has taken the new settings by the next
    // tick.
    QCoreApplication::sendEvent(Form1, &change);
    program->clock.set(QTime(19, 5, 9));
    Form1->Timer1Timer();
    // Put back before the comparisons: a failed QCOMPARE leaves the function at once and would
    // leave the English locale to the tests that follow.
    qputenv("LC_ALL", saved);

    QCOMPARE(clockLabel()->text(), QStringLiteral("07:05:09 PM"));
    QCOMPARE(Form1->findChild<QLabel *>("Panel0")->text(), QStringLiteral("12/15/2026"));
}

void tst_Unit1::colorDialog_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QColor>("expected");

    const int ok = QDialog::Accepted;
    const int cancel = QDialog::Rejected;
    QTest::newRow("first cancel keeps red") << QList<int>{cancel} << QColor(Qt::red);
    QTest::newRow("ok applies the choice") << QList<int>{ok} << QColor(Qt::green);
    QTest::newRow("cancel after ok keeps the choice") << QList<int>{ok, cancel} << QColor(Qt::green);
}

void tst_Unit1::colorDialog()
{
    QFETCH(QList<int>, answers);
    QCOMPARE(clockColor(), QColor(Qt::red));
    QList<QColor> openedOn;
    // One dialog for each answer. A cancelled one has blue chosen in it, so blue on the clock
    // would mean that a rejected choice got through.
    for (int answer : answers) {
        program->script.answer = [&](QDialog &dialog) {
            auto &colors = static_cast<QColorDialog &>(dialog);
            openedOn << colors.currentColor();
            colors.setCurrentColor(answer == QDialog::Accepted ? Qt::green : Qt::blue);
            return answer;
        };
        Form1->N8Click();
    }
    QTEST(clockColor(), "expected");
    // The dialog first opens on black although the clock is red; once green is accepted, it opens
    // on green.
    QCOMPARE(openedOn.first(), QColor(Qt::black));
    if (answers.size() > 1)
        QCOMPARE(openedOn.at(1), QColor(Qt::green));
}

void tst_Unit1::fontDialogOkAppliesFontWithColour()
{
    // Blue is set first so that the colour from the font dialog has something other than the
    // default red to replace.
    program->script.answer = [](QDialog &dialog) {
        static_cast<QColorDialog &>(dialog).setCurrentColor(Qt::blue);
        return int(QDialog::Accepted);
    };
    Form1->N8Click();
    QCOMPARE(clockColor(), QColor(Qt::blue));

    QFont chosen(QStringLiteral("DejaVu Serif"), 20);
    chosen.setItalic(true);
    program->script.answer = [&](QDialog &dialog) {
        auto &fonts = static_cast<TFontDialog &>(dialog);
        fonts.setCurrentFont(chosen);
        fonts.setColor(QColor(0, 128, 0));
        return int(QDialog::Accepted);
    };
    Form1->N9Click();

    QCOMPARE(clockLabel()->font().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(clockLabel()->font().pointSize(), 20);
    QVERIFY(clockLabel()->font().italic());
    QCOMPARE(clockColor(), QColor(0, 128, 0));
    // A new font changes the width of the text, and the label has to follow.
    QCOMPARE(clockLabel()->width(), clockLabel()->sizeHint().width());
}

void tst_Unit1::fontDialogCancelKeepsClock()
{
    const QFont before = clockLabel()->font();
    QFont openedOn;
    program->script.answer = [&](QDialog &dialog) {
        auto &fonts = static_cast<TFontDialog &>(dialog);
        openedOn = fonts.currentFont();
        // Both font and colour are changed before the dialog is rejected, so a value applied too
        // early would show on the clock.
        fonts.setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 30));
        fonts.setColor(Qt::blue);
        return int(QDialog::Rejected);
    };
    Form1->N9Click();

    QCOMPARE(clockLabel()->font(), before);
    QCOMPARE(clockColor(), QColor(Qt::red));
    QCOMPARE(openedOn.pointSize(), before.pointSize());
}

void tst_Unit1::fontDialogOkUnchangedKeepsClock()
{
    // QFontInfo tells the face really in use, while QFont::family() gives the one asked for. The
    // two differ when a font is substituted, so the faces in use are what is compared.
    const QString face = QFontInfo(clockLabel()->font()).family();
    const QFont before = clockLabel()->font();
    QFont openedOn;
    QColor openedColor;
    program->script.answer = [&](QDialog &dialog) {
        auto &fonts = static_cast<TFontDialog &>(dialog);
        openedOn = fonts.currentFont();
        openedColor = fonts.color();
        return int(QDialog::Accepted);
    };
    Form1->N9Click();

    QCOMPARE(QFontInfo(openedOn).family(), face);
    QCOMPARE(openedColor, QColor(Qt::red));
    // Accepting the dialog without a change must be harmless: the same face, size, weight and
    // colour as before.
    QCOMPARE(QFontInfo(clockLabel()->font()).family(), face);
    QCOMPARE(clockLabel()->font().pointSize(), before.pointSize());
    QCOMPARE(clockLabel()->font().bold(), before.bold());
    QCOMPARE(clockColor(), QColor(Qt::red));
}

void tst_Unit1::qtDialogsSpeakRussian()
{
    QCOMPARE(Form1->ColorDialog1()->windowTitle(), QStringLiteral("Выбор цвета"));
    QCOMPARE(Form1->FontDialog1()->windowTitle(), QStringLiteral("Выбор шрифта"));
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    QFileDialog files;
    // The label looked up below belongs to Qt's own file dialog; a native one would not have it.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(files.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("&Имя файла:"));
}

void tst_Unit1::calendarOpensOnToday()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    auto *host = Form1->findChild<TMonthCalendar *>("MonthCalendar1");
    // Built when its page first opens, with what it was given before.
    QVERIFY(!host->findChild<QCalendarWidget *>());
    // Opening the page builds the calendar. The window was shown first because isVisible() is
    // false for a child of a hidden window.
    Form1->findChild<QTabWidget *>("PageControl1")->setCurrentIndex(1);
    auto *calendar = host->findChild<TodayCalendar *>("Calendar");
    QVERIFY(calendar && calendar->isVisible());
    // The calendar fills its host completely.
    QCOMPARE(calendar->geometry(), host->rect());
    QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 15));
    QCOMPARE(calendar->yearShown(), 2026);
    QCOMPARE(calendar->monthShown(), 12);
    QCOMPARE(calendar->selectionMode(), QCalendarWidget::SingleSelection);
    QCOMPARE(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    QCOMPARE(calendar->horizontalHeaderFormat(), QCalendarWidget::ShortDayNames);
    QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
    QCOMPARE(calendar->today(), QDate(2026, 12, 15));
    QCOMPARE(calendar->findChild<QLabel *>("TodayFooter")->text(), QStringLiteral("Сегодня: 15.12.2026"));

    // Once built, it follows the day's turn.
    program->clock.set(QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1)));
    // The tick passes the new date on, and both the marked day and the footer text have to change
    // with it.
    Form1->Timer1Timer();
    QCOMPARE(calendar->today(), QDate(2026, 12, 16));
    QCOMPARE(calendar->findChild<QLabel *>("TodayFooter")->text(), QStringLiteral("Сегодня: 16.12.2026"));
}

// Makes the application object and runs the tests; the .moc include after it is needed for a
// Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(tst_Unit1)
#include "tst_unit1.moc"
