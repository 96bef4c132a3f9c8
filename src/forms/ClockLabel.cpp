#include "ClockLabel.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace {

// Seven-segment faces draw letters as segment shapes: "AM" comes out as "An".
bool isSegmentFace(const QFont &font)
{
    return QFontInfo(font).family().startsWith(QLatin1String("DSEG"));
}

QFont scaled(QFont font, qreal scale)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * scale)));
    return font;
}

bool isClockChar(QChar c)
{
    return !c.isLetter() && !c.isSpace() && !c.isMark();
}

}

ClockLabel::ClockLabel(QWidget *parent)
    : QLabel(parent)
{
}

void ClockLabel::setFitsParent(bool fits)
{
    m_fitsParent = fits;
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    updateGeometry();
    update();
}

QFont ClockLabel::letterFont() const
{
    return layout().letters;
}

ClockLabel::Layout ClockLabel::layoutAt(qreal scale) const
{
    Layout result;
    result.digits = scale < 1 ? scaled(font(), scale) : font();
    result.letters = result.digits;
    const bool hasLetters = std::any_of(text().cbegin(), text().cend(), [](QChar c) { return c.isLetter(); });
    if (hasLetters && isSegmentFace(font())) {
        result.letters = QFont(QStringLiteral("MS Sans Serif"));
        result.letters.setBold(font().bold());
        result.letters.setPixelSize(qMax(1, QFontInfo(result.digits).pixelSize() / 2));
    }
    for (QChar c : text()) {
        const bool letters = hasLetters && !isClockChar(c);
        if (result.runs.isEmpty() || result.runs.last().letters != letters)
            result.runs.append(Run{QString(), letters});
        result.runs.last().text += c;
    }
    qreal width = 0;
    for (const Run &run : std::as_const(result.runs))
        width += QFontMetricsF(run.letters ? result.letters : result.digits).horizontalAdvance(run.text);
    result.width = qCeil(width);
    result.plain = scale >= 1 && result.letters == result.digits;
    return result;
}

int ClockLabel::widthLimit() const
{
    if (!m_fitsParent || !parentWidget())
        return 0;
    const QMargins margins = contentsMargins();
    return parentWidget()->width() - 2 * x() - margins.left() - margins.right();
}

ClockLabel::Layout ClockLabel::layout() const
{
    Layout natural = layoutAt(1);
    const int limit = widthLimit();
    if (limit <= 0 || natural.width <= limit)
        return natural;
    qreal scale = qreal(limit) / natural.width;
    Layout fitted = layoutAt(scale);
    while (fitted.width > limit && scale > 0.2) {
        scale -= 0.02;
        fitted = layoutAt(scale);
    }
    return fitted;
}

QSize ClockLabel::sizeHint() const
{
    const Layout fit = layout();
    if (fit.plain)
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    return QSize(fit.width + margins.left() + margins.right(), QLabel::sizeHint().height());
}

QSize ClockLabel::minimumSizeHint() const
{
    return sizeHint();
}

void ClockLabel::paintEvent(QPaintEvent *event)
{
    const Layout fit = layout();
    if (fit.plain) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QFontMetricsF digits(fit.digits);
    const qreal baseline = area.top() + (area.height() - digits.height()) / 2 + digits.ascent();
    qreal x = area.left();
    for (const Run &run : fit.runs) {
        const QFont &face = run.letters ? fit.letters : fit.digits;
        painter.setFont(face);
        painter.drawText(QPointF(x, baseline), run.text);
        x += QFontMetricsF(face).horizontalAdvance(run.text);
    }
}

bool ClockLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        resize(sizeHint().width(), height());
    return QLabel::eventFilter(watched, event);
}
