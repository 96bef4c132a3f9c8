#include "FailureBox.h"

#include <QScreen>

namespace {

// Room left for the window manager's frame, which is not known before the
// box is mapped.
constexpr QMargins frameAllowance(8, 32, 8, 8);
constexpr int gap = 8;

QRect clampedTo(QRect rect, const QRect &screen)
{
    rect.moveLeft(qBound(screen.left(), rect.left(), std::max(screen.left(), screen.right() - rect.width() + 1)));
    rect.moveTop(qBound(screen.top(), rect.top(), std::max(screen.top(), screen.bottom() - rect.height() + 1)));
    return rect;
}

// Where a box of `size` (frame included) fits on `screen` clear of `window`,
// else clear of `part`, looking below, above, right and left of each in turn.
QPoint clearPlace(const QSize &size, const QRect &window, const QRect &part, const QRect &screen)
{
    for (const QRect &avoid : {window, part}) {
        const QPoint centred = avoid.center() - QRect(QPoint(), size).center();
        const QRect candidates[] = {
            QRect(QPoint(centred.x(), avoid.bottom() + 1 + gap), size),
            QRect(QPoint(centred.x(), avoid.top() - gap - size.height()), size),
            QRect(QPoint(avoid.right() + 1 + gap, centred.y()), size),
            QRect(QPoint(avoid.left() - gap - size.width(), centred.y()), size),
        };
        for (const QRect &candidate : candidates) {
            const QRect placed = clampedTo(candidate, screen);
            if (!placed.intersects(avoid))
                return placed.topLeft();
        }
    }
    return screen.topLeft();
}

}

FailureBox::FailureBox(const QString &title, const QString &text, QWidget *uncovered, QWidget *parent)
    : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent)
    , m_uncovered(uncovered)
{
}

void FailureBox::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    if (!m_uncovered || !m_uncovered->isVisible())
        return;
    const QWidget *window = m_uncovered->window();
    const QRect part(m_uncovered->mapToGlobal(QPoint()), m_uncovered->size());
    const QPoint frame = clearPlace(size().grownBy(frameAllowance), window->frameGeometry(), part,
                                    window->screen()->availableGeometry());
    // Before it is mapped the box is placed by its client area.
    move(frame + QPoint(frameAllowance.left(), frameAllowance.top()));
}
