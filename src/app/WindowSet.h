#pragma once

#include <memory>

class Clock;
class DialogHost;
class TForm1;

// The program's windows, reachable from every handler.
extern TForm1 *Form1;

// Creates the windows in their fixed order and destroys them in reverse.
class WindowSet
{
public:
    WindowSet(Clock &clock, DialogHost &dialogs);
    ~WindowSet();

    WindowSet(const WindowSet &) = delete;
    WindowSet &operator=(const WindowSet &) = delete;

private:
    bool m_fontsReady;
    std::unique_ptr<TForm1> m_form1;
};
