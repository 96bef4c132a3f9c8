#include "FormLayout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVariant>

namespace FormLayout {

void place(QWidget *window)
{
    const QVariant position = window->property("position");
    if (position.isValid()) {
        window->move(position.toPoint());
    } else if (window->property("centred").toBool()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
}

void setCaption(QLabel *label, const QString &caption)
{
    label->setText(caption);
    // Only the width follows the text: the layout's height keeps the digits
    // where the window expects them.
    const QSize fit = label->sizeHint();
    label->resize(fit.width(), qMax(label->height(), fit.height()));
}

}
