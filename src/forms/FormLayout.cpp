#include "FormLayout.h"

#include <QFontMetricsF>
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

namespace {

// A caption with every digit made 0: where all digits of the label's face
// are equally wide, captions of the same shape are equally wide.
QString shapeOf(const QString &caption)
{
    QString shape = caption;
    for (QChar &c : shape) {
        if (c.isDigit())
            c = u'0';
    }
    return shape;
}

bool digitsEquallyWide(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) != zero)
            return false;
    }
    return true;
}

}

void setCaption(QLabel *label, const QString &caption)
{
    // Most seconds change a digit or two and nothing else: the label keeps
    // its width, and measuring it anew would cost more than the tick itself.
    static const char fittedShape[] = "_quillbell_fittedShape";
    const QString shape = shapeOf(caption) + u'\n' + label->font().key();
    const bool sameWidth = label->property(fittedShape).toString() == shape;
    label->setText(caption);
    if (sameWidth)
        return;
    // Only the width follows the text: the layout's height keeps the digits
    // where the window expects them.
    const QSize fit = label->sizeHint();
    label->resize(fit.width(), qMax(label->height(), fit.height()));
    label->setProperty(fittedShape, digitsEquallyWide(label->font()) ? shape : QString());
}

}
