#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace FormLayout {

// Moves a window to the screen position its layout stores.
void place(QWidget *window);

// Sets a label's caption and fits the label to it.
void setCaption(QLabel *label, const QString &caption);

}
