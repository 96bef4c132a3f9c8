/*
 * Runs a strip widget and its menu on one layer surface. A right press opens the menu, moves set
 * its active action, and a release triggers the action under the pointer or closes the menu. These
 * changes ask for redraw(), whose timer then paints both widgets into one picture. The strip's
 * position is read at each show().
 */
#include "LayerStrip.h"

#include "LayerSurface.h"

#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>

LayerStrip::LayerStrip(QWidget *strip, QMenu *menu, QObject *parent)
    : QObject(parent)
    , m_strip(strip)
    , m_menu(menu)
    , m_surface(new LayerSurface(this))
{
    // A zero single-shot timer merges several redraw() calls made while handling one event into a
    // single draw().
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(0);
    connect(&m_redraw, &QTimer::timeout, this, &LayerStrip::draw);
    connect(m_surface, &LayerSurface::pointerMoved, this, &LayerStrip::pointerMoved);
    connect(m_surface, &LayerSurface::pointerLeft, this, &LayerStrip::closeMenu);
    connect(m_surface, &LayerSurface::pointerPressed, this, &LayerStrip::pointerPressed);
    connect(m_surface, &LayerSurface::pointerReleased, this, &LayerStrip::pointerReleased);
    connect(m_surface, &LayerSurface::closed, this, [this] {
        m_menuOpen = false;
        emit lost();
    });
}

bool LayerStrip::show()
{
    if (!m_surface->open())
        return false;
    const QPoint at = m_strip->pos();
    // Margins are held at 0 or more, so a strip at (-5, 10) is placed at (0, 10).
    m_surface->setPlacement(LayerSurface::Layer::Top, Qt::TopEdge | Qt::LeftEdge,
                            QMargins(std::max(0, at.x()), std::max(0, at.y()), 0, 0));
    redraw();
    return true;
}

void LayerStrip::hide()
{
    m_redraw.stop();
    m_menuOpen = false;
    m_surface->hide();
}

void LayerStrip::redraw()
{
    if (m_surface->isOpen())
        m_redraw.start();
}

QPoint LayerStrip::menuOrigin() const
{
    return {m_menuLeft, m_strip->height()};
}

void LayerStrip::draw()
{
    const QSize strip = m_strip->size();
    QSize size = strip;
    // The picture grows to hold the menu: a 200 by 24 strip with a 120 by 90 menu at 150 gives 270
    // by 114.
    if (m_menuOpen)
        size = size.expandedTo(QSize(m_menuLeft + m_menu->width(), strip.height() + m_menu->height()));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    m_strip->render(&painter);
    if (m_menuOpen)
        m_menu->render(&painter, menuOrigin());
    painter.end();
    m_surface->showPicture(picture);
}

QAction *LayerStrip::menuActionAt(QPoint position) const
{
    if (!m_menuOpen)
        return nullptr;
    // The menu expects its own coordinates: with its origin at (150, 24), the point (160, 40)
    // becomes (10, 16).
    QAction *action = m_menu->actionAt(position - menuOrigin());
    return action && action->isEnabled() && !action->isSeparator() ? action : nullptr;
}

void LayerStrip::openMenu(QPoint position)
{
    // The menu is rendered rather than popped up, so its style and size are settled here before
    // draw() uses them.
    m_menu->ensurePolished();
    m_menu->resize(m_menu->sizeHint());
    // The menu starts within the strip: on a strip 200 wide, 250 becomes 199. The inner max keeps
    // the bounds in order for a strip of zero width.
    m_menuLeft = std::clamp(position.x(), 0, std::max(0, m_strip->width() - 1));
    m_menu->setActiveAction(nullptr);
    m_menuOpen = true;
    redraw();
}

void LayerStrip::closeMenu()
{
    if (!m_menuOpen)
        return;
    m_menuOpen = false;
    m_menuOpenedByPress = false;
    redraw();
}

void LayerStrip::pointerMoved(QPoint position)
{
    if (!m_menuOpen)
        return;
    QAction *action = menuActionAt(position);
    if (action != m_menu->activeAction()) {
        m_menu->setActiveAction(action);
        redraw();
    }
}

void LayerStrip::pointerPressed(QPoint position, Qt::MouseButton button)
{
    if (m_menuOpen) {
        // A second press ends the allowance for the opening one, so its release closes the menu
        // unless it lands on an enabled action.
        m_menuOpenedByPress = false;
        if (!menuActionAt(position))
            closeMenu();
        return;
    }
    if (button == Qt::RightButton) {
        openMenu(position);
        m_menuOpenedByPress = true;
    }
}

void LayerStrip::pointerReleased(QPoint position, Qt::MouseButton)
{
    if (!m_menuOpen)
        return;
    QAction *action = menuActionAt(position);
    if (!action) {
        // The release of the press that opened the menu leaves it open.
        if (!m_menuOpenedByPress)
            closeMenu();
        m_menuOpenedByPress = false;
        return;
    }
    // Closed first, so whatever the action runs finds the menu already shut.
    closeMenu();
    action->trigger();
}
