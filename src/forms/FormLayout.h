#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace FormLayout {

// Moves a window to the screen position its layout stores, or to the
// centre of the screen where its layout asks for that.
void place(QWidget *window);

// Sets a label's caption and fits the label's width to it.
void setCaption(QLabel *label, const QString &caption);

}
