#include "FormLayout.h"

#include "ClockLabel.h"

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
    // Most seconds change a digit or two and nothing else: the label keeps
    // its width, and measuring it anew would cost more than the tick itself.
    static const char fittedShape[] = "_quillbell_fittedShape";
    const QString shape = ClockLabel::shapeOf(caption) + u'\n' + label->font().key();
    const bool sameWidth = label->property(fittedShape).toString() == shape;
    label->setText(caption);
    if (sameWidth)
        return;
    // Only the width follows the text: the layout's height keeps the digits
    // where the window expects them.
    const QSize fit = label->sizeHint();
    label->resize(fit.width(), qMax(label->height(), fit.height()));
    label->setProperty(fittedShape, ClockLabel::digitsEquallyWide(label->font()) ? shape : QString());
}

}
