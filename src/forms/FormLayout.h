#pragma once

class QWidget;

namespace FormLayout {

// Moves a window to the screen position its layout stores, or to the
// centre of the screen where its layout asks for that.
void place(QWidget *window);

// Lets a hidden window bypass the window manager (override-redirect), or be
// managed again, in the place its layout gives it.
void bypassManager(QWidget *window, bool bypass);

}
