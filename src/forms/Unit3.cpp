#include "Unit3.h"

#include "AlarmSounds.h"
#include "DialogHost.h"
#include "FormLayout.h"
#include "LayerReminder.h"
#include "X11Front.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace {

// Screen readers announce the reminder as an alert, by the text it shows.
QAccessibleInterface *createReminderAccessible(const QString &className, QObject *object)
{
    if (className != u"TForm3" || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::AlertMessage);
}

}

TForm3::TForm3(DialogHost &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_dialogs(dialogs)
    , m_sounds(new AlarmSounds(this))
    , m_buttonGuard(new QTimer(this))
{
    setupUi(this);
    FormLayout::place(this);
    dialogs.keepUncovered(Button1);

    m_buttonGuard->setObjectName(QStringLiteral("buttonGuard"));
    m_buttonGuard->setSingleShot(true);
    m_buttonGuard->setTimerType(Qt::PreciseTimer);
    m_buttonGuard->setInterval(buttonGuardMs);
    // Once live, the button has the keyboard: Space or Enter dismisses
    // without a Tab first. Until then no key reaches it.
    Button1->setAutoDefault(true);
    connect(m_buttonGuard, &QTimer::timeout, Button1, [this] {
        Button1->setEnabled(true);
        snoozeButton->setEnabled(true);
        Button1->setFocus(Qt::OtherFocusReason);
    });
    QAccessible::installFactory(createReminderAccessible);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        m_layerReminder = new LayerReminder(this, this);
        connect(m_layerReminder, &LayerReminder::lost, this, [this] {
            // Without its surface the reminder shows as an ordinary window.
            m_layerReminder->deleteLater();
            m_layerReminder = nullptr;
            if (isVisible()) {
                QWidget::setVisible(false);
                bringToFront();
            }
        });
    }
}

void TForm3::setVisible(bool visible)
{
    if (visible && isHidden() && m_layerReminder)
        setAttribute(Qt::WA_DontShowOnScreen, m_layerReminder->show());
    else if (!visible && m_layerReminder)
        m_layerReminder->hide();
    else if (visible && isHidden())
        setAttribute(Qt::WA_DontShowOnScreen, false);
    QWidget::setVisible(visible);
}

void TForm3::remind(const QString &summary)
{
    if (isHidden()) {
        // Asked at each alarm: the window manager may have changed since.
        FormLayout::bypassManager(this, X11Front::mustBypass(X11Front::managerName()));
        Button1->setEnabled(false);
        snoozeButton->setEnabled(false);
        m_buttonGuard->start();
    }
    if (!summary.isEmpty())
        setAccessibleName(summary);
    bringToFront();
}

void TForm3::bringToFront()
{
    show();
    // On its layer surface the reminder is already over every window.
    if (testAttribute(Qt::WA_DontShowOnScreen))
        return;
    raise();
    // Window managers let a focused fullscreen window cover even windows
    // kept above the rest; taking the focus from it puts it back in its layer.
    // One that is bypassed would only undo the focus asked for behind its back.
    if (!windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
        activateWindow();
        QApplication::alert(this);
    }
    QWindow *window = windowHandle();
    window->installEventFilter(this);
    m_frontRequested = !window->isExposed();
    if (!m_frontRequested)
        comeForward();
}

void TForm3::comeForward()
{
    // A window that bypasses the manager cannot be given the keyboard by it:
    // it takes the keyboard itself until it is dismissed.
    if (windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        windowHandle()->setKeyboardGrabEnabled(true);
    else
        X11Front::request(windowHandle());
}

bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager can only act on the window once it has mapped it.
    if (m_frontRequested && watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->isExposed()) {
        m_frontRequested = false;
        comeForward();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::addNotice(const QString &notice)
{
    QStringList lines;
    if (isVisible() && !noticeLabel->text().isEmpty())
        lines << noticeLabel->text();
    if (!notice.isEmpty())
        lines << notice;
    noticeLabel->setText(lines.join(u'\n'));
    setAccessibleDescription(noticeLabel->text());
    noticeLabel->setVisible(!lines.isEmpty());
}

void TForm3::addAlarmLabel(const QString &label)
{
    QStringList lines;
    if (isVisible() && !alarmLabel->text().isEmpty())
        lines << alarmLabel->text();
    if (!label.isEmpty())
        lines << label;
    alarmLabel->setText(lines.join(u'\n'));
    alarmLabel->setVisible(!lines.isEmpty());
}

void TForm3::setSnoozeLabel(const QString &label)
{
    m_snoozeLabel = QString(label).remove(u'&');
    snoozeButton->setText(label);
    snoozeButton->setVisible(!label.isEmpty());
    // Side by side when there are two.
    Button1->move(label.isEmpty() ? QPoint(100, 97) : QPoint(24, 97));
}

void TForm3::putAway()
{
    m_sounds->silence();
    m_buttonGuard->stop();
    if (windowFlags().testFlag(Qt::X11BypassWindowManagerHint) && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    hide();
}

void TForm3::Button1Click()
{
    emit dismissRequested();
}

void TForm3::snoozeButtonClick()
{
    emit snoozeRequested();
}

void TForm3::closeEvent(QCloseEvent *event)
{
    // Alt+F4 meant for the window the reminder just took the keyboard from
    // must not end an alarm nobody has seen.
    if (m_buttonGuard->isActive()) {
        event->ignore();
        return;
    }
    // Closed from the keyboard or the window manager, the reminder must not
    // leave its sound playing with nothing left on screen to stop it.
    Button1Click();
    event->accept();
}
