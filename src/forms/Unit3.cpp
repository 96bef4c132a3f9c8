#include "Unit3.h"

#include "DialogHost.h"
#include "FormLayout.h"
#include "TMediaPlayer.h"

#include <QCloseEvent>

TForm3::TForm3(DialogHost &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_dialogs(dialogs)
{
    setupUi(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    FormLayout::place(this);
}

void TForm3::remind()
{
    show();
    // Raised but not given the keyboard, so a key pressed in another
    // window cannot dismiss the alarm unseen.
    raise();
}

void TForm3::addRinging(TMediaPlayer *player)
{
    if (!m_ringing.contains(player))
        m_ringing.append(player);
}

void TForm3::addNotice(const QString &notice)
{
    QStringList lines;
    if (isVisible() && !noticeLabel->text().isEmpty())
        lines << noticeLabel->text();
    if (!notice.isEmpty())
        lines << notice;
    noticeLabel->setText(lines.join(u'\n'));
    noticeLabel->setVisible(!lines.isEmpty());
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
    hide();
}

void TForm3::closeEvent(QCloseEvent *event)
{
    // Closed from the keyboard or the window manager, the reminder must not
    // leave its sound playing with nothing left on screen to stop it.
    Button1Click();
    event->accept();
}
