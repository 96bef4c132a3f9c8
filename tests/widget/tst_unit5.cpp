/*
 * Runs Qt Test checks on two windows, the strip Form5 and AboutBox, mostly by calling the click
 * handlers of Form1 and then reading widget state. init() and cleanup() surround every test row,
 * so a row starts with its own TestProgram and inherits no window state from the one before. The
 * windows are reached through the globals Form1, Form2, Form5 and AboutBox, while the time they
 * show is set through program->clock. A slot ending in _data fills a table, and the slot of the
 * same name without that ending runs once for each of its rows.
 */
#include "TestProgram.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Soon.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

// The compact strip clock and the about box.
class tst_Unit5 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stripLayout();
    void windowsShownBeforeFirstTickShowTheTime();
    void stripWidthFollowsText_data();
    void stripWidthFollowsText();
    void rightClickAnywhereOpensPopup_data();
    void rightClickAnywhereOpensPopup();
    void keyboardOpensPopup_data();
    void keyboardOpensPopup();
    void popupIsInAccessibilityTree();
    void stripGivesBackMainWindow_data();
    void stripGivesBackMainWindow();
    void aboutBoxLayout();
    void aboutBoxIsNotModal();
    void aboutBoxHides_data();
    void aboutBoxHides();

private:
    std::unique_ptr<TestProgram> program;
};

void tst_Unit5::init()
{
    program = std::make_unique<TestProgram>();
}

void tst_Unit5::cleanup()
{
    // Without this, the assignment in the next init() would build the new program before deleting
    // the old one, and two would exist at once.
    program.reset();
}

void tst_Unit5::stripLayout()
{
    QVERIFY(Form5->isHidden());
    QCOMPARE(Form5->pos(), QPoint(558, 0));
    QCOMPARE(Form5->height(), 32);
    QVERIFY(Form5->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(Form5->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Form5->palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(Form5->Label1->palette().color(QPalette::WindowText), QColor(Qt::green));
    QVERIFY(Form5->Label1->font().bold());
    QCOMPARE(Form5->PopupMenu1->actions().size(), 1);
    QCOMPARE(Form5->PopupMenu1->actions().first()->text(), QStringLiteral("Основной режим"));
}

void tst_Unit5::windowsShownBeforeFirstTickShowTheTime()
{
    // No tick is called and no event loop is run here, so the text must be written by the click
    // handlers themselves.
    Form1->N10Click();
    QCOMPARE(Form5->Label1->text(), QStringLiteral("07:05:09"));
    QCOMPARE(Form5->width(), Form5->Label1->width());
    Form5->N1Click();
    Form1->N4Click();
    QCOMPARE(Form2->Label6->text(), QStringLiteral("07:05:09"));
}

void tst_Unit5::stripWidthFollowsText_data()
{
    QTest::addColumn<QTime>("before");
    QTest::addColumn<QTime>("after");
    QTest::addColumn<QString>("text");

    QTest::newRow("grows at 10 o'clock") << QTime(9, 59, 59, 2) << QTime(10, 0, 0, 2) << "10:00:00";
    QTest::newRow("shrinks at midnight") << QTime(23, 59, 59, 2) << QTime(0, 0, 0, 2) << "0:00:00";
}

void tst_Unit5::stripWidthFollowsText()
{
    QFETCH(QTime, before);
    QFETCH(QTime, after);
    // The locale is read from the environment, so the variable is changed only around the event.
    // sendEvent() returns after delivery, and the old value goes back before the first check
    // because a failed check leaves the function at once.
    const QByteArray saved = qgetenv("LC_ALL");
    // A 24-hour locale without a leading zero on hours.
    qputenv("LC_ALL", "bg_BG.UTF-8");
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(Form1, &change);
    qputenv("LC_ALL", saved);

    // The clock is set before the strip is shown, so widthBefore belongs to the old text, such as
    // 9:59:59 with seven characters. The direct Timer1Timer() call then brings in 10:00:00 with
    // eight.
    program->clock.set(before);
    Form1->N10Click();
    QVERIFY(Form5->isVisible());
    const int widthBefore = Form5->width();
    program->clock.set(after);
    Form1->Timer1Timer();

    QTEST(Form5->Label1->text(), "text");
    QCOMPARE(Form5->width(), Form5->Label1->width());
    // Needed beside the next check, which alone would accept an unchanged width in the midnight
    // row: hour 0 gives false on the right, and "not wider" also covers "equal".
    QVERIFY(Form5->width() != widthBefore);
    QCOMPARE(Form5->width() > widthBefore, after.hour() == 10);
    // The left edge stays put, so a change of width moves only the right edge.
    QCOMPARE(Form5->x(), 558);
    QCOMPARE(Form5->height(), 32);
}

void tst_Unit5::rightClickAnywhereOpensPopup_data()
{
    QTest::addColumn<bool>("onLabel");
    QTest::newRow("on the digits") << true;
    QTest::newRow("on the strip") << false;
}

void tst_Unit5::rightClickAnywhereOpensPopup()
{
    QFETCH(bool, onLabel);
    Form1->N10Click();
    QVERIFY(QTest::qWaitForWindowExposed(Form5));
    // The cast gives both branches of the conditional a common pointer type.
    QWidget *target = onLabel ? static_cast<QWidget *>(Form5->Label1) : Form5;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(target, &event);
    SOON_VERIFY(Form5->PopupMenu1->isVisible());
    Form5->PopupMenu1->hide();
}

void tst_Unit5::keyboardOpensPopup_data()
{
    QTest::addColumn<int>("key");
    // QFETCH must name exactly the column's type, which is why the rows convert the key to int and
    // wrap the modifiers.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void tst_Unit5::keyboardOpensPopup()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Form1->N10Click();
    Form5->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
    QCOMPARE(QApplication::focusWidget(), Form5);
    // The key goes to the window handle rather than to a widget, so Qt passes it on to the focus
    // widget. That is why the strip must first be active and hold the focus.
    QTest::keyClick(Form5->windowHandle(), Qt::Key(key), modifiers);
    SOON_VERIFY(Form5->PopupMenu1->isVisible());
    // The item is already highlighted when the menu opens, so Return triggers it without an arrow
    // key.
    QCOMPARE(Form5->PopupMenu1->activeAction(), Form5->PopupMenu1->actions().first());
    QTest::keyClick(Form5->PopupMenu1, Qt::Key_Return);
    SOON_VERIFY(Form1->isVisible());
    QVERIFY(Form5->isHidden());
}

void tst_Unit5::popupIsInAccessibilityTree()
{
    Form1->N10Click();
    QVERIFY(QTest::qWaitForWindowExposed(Form5));
    // The Keyboard reason matters: the focus on the item, checked below, is expected of a menu
    // opened this way.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), Form5->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(Form5, &event);
    SOON_VERIFY(Form5->PopupMenu1->isVisible());

    // Reached from the strip, and opened from the keyboard with the focus on its item,
    // which is what a screen reader announces.
    QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(Form5);
    QAccessibleInterface *popup = nullptr;
    for (int i = 0; i < strip->childCount(); ++i) {
        if (strip->child(i)->object() == Form5->PopupMenu1)
            popup = strip->child(i);
    }
    // Stops here if the loop found nothing, since the checks below dereference popup.
    QVERIFY(popup);
    QCOMPARE(strip->indexOfChild(popup), strip->childCount() - 1);
    QCOMPARE(popup->role(), QAccessible::PopupMenu);
    QVERIFY(!popup->text(QAccessible::Name).isEmpty());
    QCOMPARE(popup->childCount(), 1);
    QCOMPARE(popup->child(0)->text(QAccessible::Name), QStringLiteral("Основной режим"));
    QVERIFY(popup->child(0)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QVERIFY(popup->child(0)->state().focused);
    Form5->PopupMenu1->hide();
    // The popup is a child of the strip only while it is open.
    for (int i = 0; i < strip->childCount(); ++i)
        QVERIFY(strip->child(i)->object() != Form5->PopupMenu1);
}

void tst_Unit5::stripGivesBackMainWindow_data()
{
    QTest::addColumn<bool>("byCloseCommand");
    QTest::newRow("Основной режим") << false;
    QTest::newRow("close command") << true;
}

void tst_Unit5::stripGivesBackMainWindow()
{
    QFETCH(bool, byCloseCommand);
    // Form1 is shown first, because a window never shown also counts as hidden and the check after
    // N10Click() would prove nothing.
    Form1->show();
    Form1->N10Click();
    QVERIFY(Form5->isVisible());
    QVERIFY(Form1->isHidden());

    if (byCloseCommand)
        QVERIFY(Form5->close());
    else
        Form5->PopupMenu1->actions().first()->trigger();

    QVERIFY(Form1->isVisible());
    QVERIFY(Form5->isHidden());
}

void tst_Unit5::aboutBoxLayout()
{
    QVERIFY(AboutBox->isHidden());
    QCOMPARE(AboutBox->windowTitle(), QStringLiteral("About"));
    QCOMPARE(AboutBox->size(), QSize(298, 213));
    // Equal minimum and maximum sizes mean the user can't resize the box.
    QCOMPARE(AboutBox->minimumSize(), AboutBox->maximumSize());
    QVERIFY(!(AboutBox->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(AboutBox->findChild<QLabel *>("ProductName")->text(), QStringLiteral("Dozewick"));
    QCOMPARE(AboutBox->findChild<QLabel *>("Version")->text(), QStringLiteral("Версия 1.2"));
    auto *picture = AboutBox->findChild<QLabel *>("ProgramIcon");
    QCOMPARE(picture->pixmap().size(), QSize(100, 50));
    // The label is larger than its 100 by 50 pixmap, so scaled contents stretch the picture by
    // 1.21 across and 1.14 down.
    QCOMPARE(picture->size(), QSize(121, 57));
    QVERIFY(picture->hasScaledContents());
    auto *ok = AboutBox->findChild<QPushButton *>("OKButton");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
}

void tst_Unit5::aboutBoxIsNotModal()
{
    Form1->show();
    Form1->N6Click();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    QVERIFY(!AboutBox->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(Form1->isEnabled());

    // The clock goes on ticking: its timer still set, and its tick, made
    // to come now rather than within the second, shows the time.
    auto *timer = Form1->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());
    // The new time is set before the timer is restarted, so the next tick already reads it. An
    // interval of 0 fires as soon as the event loop runs.
    program->clock.set(QTime(8, 0, 0, 2));
    timer->start(0);
    SOON_COMPARE(Form1->Label1->text(), QStringLiteral("08:00:00"));

    const QPoint where = AboutBox->pos();
    // A second request while the box is open must leave it open and in place.
    Form1->N6Click();
    QVERIFY(AboutBox->isVisible());
    QCOMPARE(AboutBox->pos(), where);
}

void tst_Unit5::aboutBoxHides_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("OK") << "ok";
    QTest::newRow("close box") << "close";
}

void tst_Unit5::aboutBoxHides()
{
    QFETCH(QString, how);
    Form1->show();
    Form1->N6Click();
    QVERIFY(QTest::qWaitForWindowActive(AboutBox));
    // The last branch takes any value not named above it, so a new row needs its own branch or it
    // will just repeat the close case.
    if (how == u"enter")
        QTest::keyClick(AboutBox, Qt::Key_Return);
    else if (how == u"ok")
        QTest::mouseClick(AboutBox->findChild<QPushButton *>("OKButton"), Qt::LeftButton);
    else
        AboutBox->close();
    QVERIFY(AboutBox->isHidden());
    QVERIFY(Form1->isVisible());
}

// Supplies main() with the application object that widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_Unit5)
#include "tst_unit5.moc"
