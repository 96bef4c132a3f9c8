#pragma once

class QWidget;

namespace FormLayout {

// Moves a window to the screen position its layout stores, or to the
// centre of the screen where its layout asks for that.
void place(QWidget *window);

}
