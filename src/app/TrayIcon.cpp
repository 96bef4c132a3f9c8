/*
 * Reconciles three things: the person's wish for an icon (m_wanted), what m_tray knows of the
 * desktop's tray, and the icon itself. setShown records the wish and, where a watcher exists, only
 * asks it; the answer reaches showIfSafe, which makes and shows the icon. Changes of the alarms or
 * the ringer, a timer and Form3's appearing or hiding all lead to refresh, which rebuilds tooltip,
 * picture and menu from the current state. Form1 and Form3 must exist before the constructor runs.
 */
#include "TrayIcon.h"

#include "AlarmRinger.h"
#include "ForecastAnnouncer.h"
#include "TrayPresence.h"
#include "Unit1.h"
#include "Unit3.h"
#include "WindowFront.h"
#include "WindowSet.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// The icon with a badge in its lower right corner.
QIcon badged(const QIcon &icon, const QColor &colour, const QString &mark)
{
    QPixmap picture = icon.pixmap(64, 64);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(colour);
    const QRectF badge(30, 30, 33, 33);
    painter.drawEllipse(badge);
    QFont face = painter.font();
    face.setBold(true);
    face.setPixelSize(24);
    painter.setFont(face);
    painter.drawText(badge, Qt::AlignCenter, mark);
    return QIcon(picture);
}

}

// m_ringing and m_snoozed are painted from m_idle, which the class declares before them and so
// builds first; that order must stay. The menu is Form1's child, not this object's.
TrayIcon::TrayIcon(ForecastAnnouncer *forecasts, AlarmRinger *ringer, TrayPresence *tray, QObject *parent)
    : QObject(parent)
    , m_forecasts(forecasts)
    , m_ringer(ringer)
    , m_tray(tray)
    , m_menu(new QMenu(Form1))
    , m_minute(new QTimer(this))
    , m_idle(QStringLiteral(":/artwork/quillbell-window.png"))
    , m_ringing(badged(m_idle, QColor(216, 30, 30), QStringLiteral("!")))
    , m_snoozed(badged(m_idle, QColor(40, 90, 200), QStringLiteral("z")))
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    QAction *show = m_menu->addAction(QStringLiteral("Показать часы"));
    show->setObjectName(QStringLiteral("trayShowAction"));
    connect(show, &QAction::triggered, this, [] { WindowFront::bringForward(Form1); });
    m_wake = m_menu->addAction(QStringLiteral("Я проснулся!"));
    m_wake->setObjectName(QStringLiteral("trayWakeAction"));
    connect(m_wake, &QAction::triggered, m_ringer, &AlarmRinger::stop);
    // The text stays empty until refresh writes the minutes into it.
    m_snooze = m_menu->addAction(QString());
    m_snooze->setObjectName(QStringLiteral("traySnoozeAction"));
    connect(m_snooze, &QAction::triggered, m_ringer, &AlarmRinger::snoozeAsChosen);
    m_menu->addMenu(Form1->skipMenu);
    m_menu->addSeparator();
    m_menu->addAction(Form1->N2);
    // The skip items are made up to date as their menu opens, in either place.
    connect(m_menu, &QMenu::aboutToShow, this, &TrayIcon::refresh);

    // Only what is said in words ages between the changes.
    m_minute->setInterval(30'000);
    connect(m_minute, &QTimer::timeout, this, &TrayIcon::refresh);
    connect(Form1, &TForm1::alarmsChanged, this, &TrayIcon::refresh);
    connect(m_ringer, &AlarmRinger::changed, this, &TrayIcon::refresh);
    Form3->installEventFilter(this);
    Form1->installEventFilter(this);
    connect(Form1->N3, &QMenu::aboutToShow, this, &TrayIcon::checkTray);
    connect(Form1->trayIconAction, &QAction::toggled, this, &TrayIcon::setShown);
    connect(m_tray, &TrayPresence::changed, this, &TrayIcon::checkTray);
    connect(m_tray, &TrayPresence::answered, this, &TrayIcon::showIfSafe);
    // toggled tells only of changes, so the item's text and its present checked state are applied
    // once by hand.
    checkTray();
    setShown(Form1->trayIconAction->isChecked());
}

QString TrayIcon::offText()
{
    return QStringLiteral("Будильники выключены");
}

QString TrayIcon::noTrayText()
{
    return QStringLiteral("Значок в области &уведомлений (области уведомлений нет: окно закрывает программу)");
}

// All three must hold: an icon can be visible with no tray to hold it, and hiding the window then
// would leave no way back.
bool TrayIcon::keepsRunning() const
{
    return m_icon && m_icon->isVisible() && m_tray->isPresent();
}

void TrayIcon::setShown(bool on)
{
    m_wanted = on;
    if (on) {
        m_minute->start();
        // With a watcher, nothing is shown here: the answered signal brings showIfSafe, which
        // reads m_wanted again in case the item was switched off meanwhile.
        if (m_tray->hasWatcher())
            m_tray->refresh();
        else
            showIfSafe();
    } else {
        m_minute->stop();
        // The icon is hidden but kept, and showIfSafe shows the same one again later.
        if (m_icon)
            m_icon->hide();
    }
}

void TrayIcon::refresh()
{
    if (!m_icon || !m_icon->isVisible())
        return;
    const QString next = m_forecasts->nearestText();
    m_icon->setToolTip(next.isEmpty() ? offText() : next);
    const bool ringing = m_ringer->isRinging();
    const bool snoozed = m_ringer->snoozedUntil(1).isValid() || m_ringer->snoozedUntil(2).isValid();
    // A ring outranks a snooze: with slot 1 ringing and slot 2 snoozed, the picture is m_ringing.
    m_icon->setIcon(ringing ? m_ringing : snoozed ? m_snoozed : m_idle);
    m_wake->setVisible(ringing);
    // Zero or less falls back to the ringer's default, so the item's text never offers 0 minutes.
    const int minutes = Form1->snoozeMinutes();
    m_snooze->setText(QStringLiteral("Отложить на %1 мин").arg(minutes > 0 ? minutes : AlarmRinger::defaultSnoozeMinutes));
    m_snooze->setVisible(ringing);
}

void TrayIcon::toggleMainWindow()
{
    // A minimized window still counts as visible in Qt, so it is tested apart: a click then
    // restores it instead of hiding it.
    if (Form1->isVisible() && !Form1->isMinimized())
        Form1->hide();
    else
        WindowFront::bringForward(Form1);
}

void TrayIcon::checkTray()
{
    Form1->trayIconAction->setText(m_tray->isPresent() ? QStringLiteral("Значок в области &уведомлений") : noTrayText());
}

// Making the icon, and showing it, asks the watcher and waits for it: only
// once it has just answered, or where there is none. Without a watcher the
// icon is shown even with no tray yet, so that an XEmbed tray that comes
// later takes it.
void TrayIcon::showIfSafe()
{
    // With a watcher but no tray this returns, and a later answer tries again. With neither, once
    // that is known, it goes on to show the icon, while keepsRunning stays false until a tray is
    // present.
    if (!m_wanted || (m_icon && m_icon->isVisible()) || !m_tray->isKnown()
        || (m_tray->hasWatcher() && !m_tray->isPresent()))
        return;
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(m_idle, this);
        m_icon->setObjectName(QStringLiteral("trayIcon"));
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                toggleMainWindow();
        });
    }
    m_icon->show();
    refresh();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Form3 && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // Once the ringer has taken the ring's start or end in.
        QTimer::singleShot(0, this, &TrayIcon::refresh);
    } else if (watched == Form1 && event->type() == QEvent::Close && event->spontaneous() && keepsRunning()) {
        // The window manager's close only: the session's end and Выход still end the program.
        event->ignore();
        Form1->hide();
        // The event ends here, so Form1's own close handling does not run.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
