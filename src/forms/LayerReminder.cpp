/*
 * Mirrors a widget onto a layer surface and feeds the surface's input back to it. A timer and each
 * input event call draw(), which renders the widget into an image and hands that to the surface.
 * Presses, releases and keys become Qt events sent synchronously, so the picture drawn right after
 * them already shows their effect.
 */
#include "LayerReminder.h"

#include "LayerSurface.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

LayerReminder::LayerReminder(QWidget *reminder, QObject *parent)
    : QObject(parent)
    , m_reminder(reminder)
    , m_surface(new LayerSurface(this))
{
    m_redraw.setInterval(250);
    connect(&m_redraw, &QTimer::timeout, this, &LayerReminder::draw);
    connect(m_surface, &LayerSurface::pointerPressed, this, &LayerReminder::pointerPressed);
    connect(m_surface, &LayerSurface::pointerReleased, this, &LayerReminder::pointerReleased);
    connect(m_surface, &LayerSurface::keyChanged, this, &LayerReminder::keyChanged);
    connect(m_surface, &LayerSurface::closed, this, [this] {
        m_redraw.stop();
        emit lost();
    });
}

bool LayerReminder::show()
{
    if (!m_surface->open())
        return false;
    m_surface->setPlacement(LayerSurface::Layer::Overlay, {}, {}, true);
    // Drawn once the reminder is laid out and shown.
    QTimer::singleShot(0, this, &LayerReminder::draw);
    m_redraw.start();
    return true;
}

void LayerReminder::hide()
{
    m_redraw.stop();
    m_pressed = nullptr;
    m_surface->hide();
}

void LayerReminder::draw()
{
    // The first draw is queued by show(), so the widget may still be hidden, or the surface gone,
    // by the time it runs.
    if (!m_reminder->isVisible() || !m_surface->isOpen())
        return;
    QImage picture(m_reminder->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the widget is rendered over it.
    picture.fill(Qt::transparent);
    m_reminder->render(&picture);
    m_surface->showPicture(picture);
}

void LayerReminder::pointerPressed(QPoint position, Qt::MouseButton button)
{
    QWidget *target = m_reminder->childAt(position);
    // A press on bare background hits no child and goes to the reminder itself.
    m_pressed = target ? target : m_reminder;
    // The first position is in the target's own coordinates: a press at (50, 40) on a child at
    // (30, 30) arrives as (20, 10).
    QMouseEvent press(QEvent::MouseButtonPress, m_pressed->mapFrom(m_reminder, position), position, position, button,
                      button, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pressed, &press);
    draw();
}

void LayerReminder::pointerReleased(QPoint position, Qt::MouseButton button)
{
    // The release goes where the press went, as Qt's own pointer grab does.
    if (!m_pressed)
        return;
    QPointer<QWidget> target = m_pressed;
    // Cleared before the event is sent, so code run by the release finds no press pending.
    m_pressed = nullptr;
    // The buttons still held are given as none, since Qt reports the state after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, target->mapFrom(m_reminder, position), position, position,
                        button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    draw();
}

void LayerReminder::keyChanged(int key, bool pressed)
{
    QWidget *target = m_reminder->focusWidget() ? m_reminder->focusWidget() : m_reminder;
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &event);
    draw();
}
