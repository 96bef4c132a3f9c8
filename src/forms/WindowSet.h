#pragma once

#include "SlotRing.h"

#include <memory>

class AlarmRinger;
class Clock;
class DialogHost;
class LayoutFaces;
class TAboutBox;
class TForm1;
class TForm2;
class TForm3;
class TForm5;

// The program's windows, reachable from every handler.
extern TForm1 *Form1;
extern TForm2 *Form2;
extern TForm3 *Form3;
extern TAboutBox *AboutBox;
extern TForm5 *Form5;

// Creates the windows in their fixed order and destroys them in reverse.
class WindowSet
{
public:
    WindowSet(Clock &clock, DialogHost &dialogs, SlotRings &rings, AlarmRinger *ringer);
    ~WindowSet();

    WindowSet(const WindowSet &) = delete;
    WindowSet &operator=(const WindowSet &) = delete;

private:
    std::unique_ptr<LayoutFaces> m_faces;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TAboutBox> m_aboutBox;
    std::unique_ptr<TForm5> m_form5;
};
