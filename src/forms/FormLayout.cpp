#include "FormLayout.h"

#include <QLabel>
#include <QVariant>

namespace FormLayout {

void place(QWidget *window)
{
    const QVariant position = window->property("position");
    if (position.isValid())
        window->move(position.toPoint());
}

void setCaption(QLabel *label, const QString &caption)
{
    label->setText(caption);
    label->adjustSize();
}

}
