#include "DialogHost.h"

#include "ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace {

QString withFullStop(QString text)
{
    if (!text.isEmpty() && text.back() > u'.')
        text += u'.';
    return text;
}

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

// A failure box that, as it is shown and its size is final, moves out of
// the way of the window it must not cover.
class FailureBox : public QMessageBox
{
public:
    FailureBox(const QString &title, const QString &text, QWidget *uncovered, QWidget *parent)
        : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent)
        , m_uncovered(uncovered)
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (!m_uncovered || !m_uncovered->isVisible())
            return;
        const QWidget *window = m_uncovered->window();
        const QScreen *screen = window->screen();
        const QRect part(m_uncovered->mapToGlobal(QPoint()), m_uncovered->size());
        const QPoint frame = clearPlace(size().grownBy(frameAllowance), window->frameGeometry(), part,
                                        screen->availableGeometry());
        // Before it is mapped the box is placed by its client area.
        move(frame + QPoint(frameAllowance.left(), frameAllowance.top()));
    }

private:
    QPointer<QWidget> m_uncovered;
};

}

DialogHost::DialogHost(QObject *parent)
    : QObject(parent)
    , m_title(applicationTitle(QCoreApplication::applicationFilePath()))
    , m_runner([](QDialog &dialog) { return dialog.exec(); })
{
}

void DialogHost::setRunner(Runner runner)
{
    m_runner = std::move(runner);
}

int DialogHost::run(QDialog &dialog) const
{
    dialog.setWindowModality(Qt::WindowModal);
    return m_runner(dialog);
}

void DialogHost::keepUncovered(QWidget *widget)
{
    m_uncovered = widget;
}

QWidget *DialogHost::boxParent() const
{
    // The box belongs to the window the user was working in, never to the
    // one that must stay free.
    QWidget *active = QApplication::activeWindow();
    if (!active || (m_uncovered && active == m_uncovered->window()))
        return nullptr;
    return active;
}

void DialogHost::showFailure(const QString &text)
{
    // With this as the context, a failure still queued is dropped when the host is destroyed. The
    // parent is chosen as the box opens, not when the failure is reported.
    QMetaObject::invokeMethod(this, [this, shown = withFullStop(text)] {
        FailureBox box(m_title, shown, m_uncovered, boxParent());
        run(box);
    }, Qt::QueuedConnection);
}

void DialogHost::showMessage(const QString &text) const
{
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok, boxParent());
    // The size must be settled before centring: a box of 400 by 200 on an area of 1920 by 1080
    // goes to 760, 440.
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    run(box);
}
