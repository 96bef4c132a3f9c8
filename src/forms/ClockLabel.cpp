#include "ClockLabel.h"

#include "ServerGlyphs.h"
#include "X11Pictures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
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

ClockLabel::~ClockLabel() = default;

QString ClockLabel::shapeOf(const QString &text)
{
    QString shape = text;
    for (QChar &c : shape) {
        if (c.isDigit())
            c = u'0';
    }
    return shape;
}

QString ClockLabel::widestOf(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    QString widest = text;
    // Measured once for each digit system in the text, not for each digit.
    char16_t zero = 0;
    QChar widestDigit;
    for (QChar &c : widest) {
        if (!c.isDigit())
            continue;
        if (c.unicode() - c.digitValue() != zero) {
            zero = c.unicode() - c.digitValue();
            qreal widestAdvance = -1;
            for (char16_t digit = zero; digit < zero + 10; ++digit) {
                const qreal advance = metrics.horizontalAdvance(QChar(digit));
                if (advance > widestAdvance) {
                    widestAdvance = advance;
                    widestDigit = QChar(digit);
                }
            }
        }
        c = widestDigit;
    }
    return widest;
}

bool ClockLabel::event(QEvent *event)
{
    // The first paint is Qt's; the label moves to the server just after it.
    // Windows of its own for the label and its ancestors, made before the
    // window is first shown, would hold up its showing by a tenth.
    if (event->type() == QEvent::Paint && !m_serverDecided) {
        m_serverDecided = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QMetaObject::invokeMethod(this, &ClockLabel::moveToServer, Qt::QueuedConnection);
    }
    return QLabel::event(event);
}

void ClockLabel::moveToServer()
{
    // Only the label's ancestors need windows of their own, not its siblings.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    m_onServer = true;
    update();
}

QPaintEngine *ClockLabel::paintEngine() const
{
    return m_onServer ? nullptr : QLabel::paintEngine();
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
    if (m_onServer) {
        // While the window under the label is grabbed, the label draws nothing.
        if (!m_grabbing)
            drawOnServer();
        return;
    }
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

bool ClockLabel::readyOnServer()
{
    if (!m_glyphs) {
        std::unique_ptr<X11Pictures> pictures = X11Pictures::forWindow(winId());
        if (!pictures || devicePixelRatioF() != 1) {
            leaveServer();
            return false;
        }
        m_glyphs = std::make_unique<ServerGlyphs>(std::move(pictures));
    }
    if (!m_glyphs->hasBackground()) {
        // Grabbing from inside a paint would repaint the window recursively.
        if (!m_grabPending) {
            m_grabPending = true;
            QMetaObject::invokeMethod(this, &ClockLabel::grabBackground, Qt::QueuedConnection);
        }
        return false;
    }
    return true;
}

void ClockLabel::drawOnServer()
{
    if (!readyOnServer())
        return;
    const QString shown = text();
    const QString shape = shapeOf(shown);
    if (shape != m_faceShape) {
        layOutFace();
        m_faceShape = shape;
    }
    m_glyphs->draw(shown, 0, size(), palette().color(foregroundRole()));
}

void ClockLabel::showText(const QString &text)
{
    const QString shape = shapeOf(text);
    if (shape != m_fittedShape || font() != m_fittedFont) {
        setText(text);
        fitWidth();
        return;
    }
    // What the window shows is known, and a tick changes a glyph or two:
    // those are drawn at once, without Qt's repaint of the whole label.
    const bool drawChanges = m_onServer && m_glyphs && m_glyphs->hasBackground() && !m_grabbing && isVisible()
                             && updatesEnabled() && m_glyphs->drawn().size() == text.size() && shape == m_faceShape;
    if (!drawChanges) {
        setText(text);
        return;
    }
    setAttribute(Qt::WA_UpdatesDisabled);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    const QString drawn = m_glyphs->drawn();
    qsizetype from = 0;
    while (from < text.size() && text.at(from) == drawn.at(from))
        ++from;
    if (from == text.size())
        return;
    m_glyphs->draw(text, from, size(), palette().color(foregroundRole()));
    m_glyphs->flush();
}

void ClockLabel::fitWidth()
{
    // The label is as wide as the widest text of its text's shape: most
    // seconds change a digit or two and nothing else, and the label keeps
    // its width rather than being measured anew. Where the face's digits
    // differ in width, the width stays put too rather than following them.
    const QString shown = text();
    // QLabel's size hint is never less than the minimum size.
    setMinimumSize(0, 0);
    setText(widestOf(shown, font()));
    const QSize fit = sizeHint();
    setText(shown);
    // Only the width follows the text: the layout's height keeps the digits
    // where the window expects them. A fixed size also tells Qt that a new
    // text leaves the geometry as it is, so a tick asks for no new layout.
    setFixedSize(fit.width(), qMax(height(), fit.height()));
    m_fittedShape = shapeOf(shown);
    m_fittedFont = font();
}

void ClockLabel::grabBackground()
{
    m_grabPending = false;
    if (!m_onServer || !m_glyphs || !isVisible())
        return;
    // Qt leaves out what lies under an opaque widget: for the grab the
    // label lets its parents paint there, and draws nothing itself.
    m_grabbing = true;
    const Qt::WidgetAttribute onServer[] = {Qt::WA_PaintOnScreen, Qt::WA_OpaquePaintEvent, Qt::WA_NoSystemBackground};
    for (const Qt::WidgetAttribute attribute : onServer)
        setAttribute(attribute, false);
    // As far as the parent's right edge: a label whose width follows its
    // text then keeps what it grabbed.
    const int reach = parentWidget() ? qMax(width(), parentWidget()->width() - x()) : width();
    const QPixmap under = window()->grab(QRect(mapTo(window(), QPoint(0, 0)), QSize(reach, height())));
    for (const Qt::WidgetAttribute attribute : onServer)
        setAttribute(attribute);
    m_grabbing = false;
    m_glyphs->setBackground(under.toImage());
    m_faceShape.clear();
    update();
}

void ClockLabel::layOutFace()
{
    // Another shape may take another scale, so other glyphs.
    const Layout fit = layout();
    QList<bool> lettersAt;
    for (const Run &run : fit.runs) {
        for (qsizetype i = 0; i < run.text.size(); ++i)
            lettersAt.append(run.letters);
    }
    const QFontMetricsF digits(fit.digits);
    const QRect area = contentsRect();
    const qreal baseline = area.top() + (area.height() - digits.height()) / 2 + digits.ascent();
    qreal left = area.left();
    if (alignment() & Qt::AlignHCenter)
        left = area.left() + (area.width() - fit.width) / 2.0;
    else if (alignment() & Qt::AlignRight)
        left = area.left() + area.width() - fit.width;
    m_glyphs->layOut(fit.digits, fit.letters, lettersAt, left, baseline);
}

void ClockLabel::forgetFace()
{
    if (m_glyphs)
        m_glyphs->forget();
}

void ClockLabel::leaveServer()
{
    m_onServer = false;
    m_glyphs.reset();
    setAttribute(Qt::WA_PaintOnScreen, false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_NoSystemBackground, false);
    update();
}

void ClockLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::ParentChange:
    case QEvent::LayoutDirectionChange:
        forgetFace();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void ClockLabel::resizeEvent(QResizeEvent *event)
{
    if (event->size().height() != event->oldSize().height() || event->size().width() > (m_glyphs ? m_glyphs->backgroundWidth() : 0))
        forgetFace();
    QLabel::resizeEvent(event);
}

void ClockLabel::moveEvent(QMoveEvent *event)
{
    forgetFace();
    QLabel::moveEvent(event);
}

void ClockLabel::showEvent(QShowEvent *event)
{
    forgetFace();
    QLabel::showEvent(event);
}

bool ClockLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitWidth();
    return QLabel::eventFilter(watched, event);
}
