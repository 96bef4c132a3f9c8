#include "Unit3.h"

#include "DesktopNotifier.h"
#include "DialogHost.h"
#include "FormLayout.h"
#include "TMediaPlayer.h"
#include "X11Front.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

TForm3::TForm3(DialogHost &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_dialogs(dialogs)
    , m_buttonGuard(new QTimer(this))
{
    setupUi(this);
    FormLayout::place(this);
    dialogs.keepUncovered(Button1);

    m_buttonGuard->setObjectName(QStringLiteral("buttonGuard"));
    m_buttonGuard->setSingleShot(true);
    m_buttonGuard->setTimerType(Qt::PreciseTimer);
    m_buttonGuard->setInterval(buttonGuardMs);
    connect(m_buttonGuard, &QTimer::timeout, Button1, [this] { Button1->setEnabled(true); });
}

void TForm3::setNotifier(DesktopNotifier *notifier)
{
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (notifier)
        connect(notifier, &DesktopNotifier::wakeRequested, this, &TForm3::Button1Click);
}

void TForm3::remind(const QString &notice)
{
    if (isHidden()) {
        Button1->setEnabled(false);
        m_buttonGuard->start();
    }
    bringToFront();
    if (m_notifier && !notice.isEmpty())
        m_notices.append(m_notifier->notify(notice, QString(), true));
}

void TForm3::bringToFront()
{
    show();
    raise();
    // Window managers let a focused fullscreen window cover even windows
    // kept above the rest; taking the focus from it puts it back in its layer.
    activateWindow();
    QApplication::alert(this);
    QWindow *window = windowHandle();
    window->installEventFilter(this);
    m_frontRequested = !window->isExposed();
    if (!m_frontRequested)
        X11Front::request(window);
}

bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager can only act on the window once it has mapped it.
    if (m_frontRequested && watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->isExposed()) {
        m_frontRequested = false;
        X11Front::request(windowHandle());
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::addRinging(TMediaPlayer *player)
{
    if (!m_ringing.contains(player))
        m_ringing.append(player);
}

QList<TMediaPlayer *> TForm3::ringing() const
{
    QList<TMediaPlayer *> players;
    for (const QPointer<TMediaPlayer> &player : m_ringing) {
        if (player)
            players.append(player);
    }
    return players;
}

void TForm3::Button1Click()
{
    const QList<TMediaPlayer *> players = ringing();
    m_ringing.clear();
    for (TMediaPlayer *player : players) {
        if (!player->isOpen())
            continue;
        m_dialogs.guard([player] {
            player->Stop();
            player->Close();
        });
    }
    if (m_notifier) {
        for (quint32 notice : std::as_const(m_notices))
            m_notifier->close(notice);
    }
    m_notices.clear();
    m_buttonGuard->stop();
    hide();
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
