#include "Unit3.h"

#include "AlarmSounds.h"
#include "DialogHost.h"
#include "FormLayout.h"
#include "TMediaPlayer.h"

#include <QCloseEvent>

TForm3::TForm3(DialogHost &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_dialogs(dialogs)
    , m_sounds(new AlarmSounds(this))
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
    m_sounds->add(player);
}

QList<TMediaPlayer *> TForm3::ringing() const
{
    return m_sounds->ringing();
}

void TForm3::Button1Click()
{
    m_sounds->silence();
    hide();
}

void TForm3::closeEvent(QCloseEvent *event)
{
    // Closed from the keyboard or the window manager, the reminder must not
    // leave its sound playing with nothing left on screen to stop it.
    Button1Click();
    event->accept();
}
