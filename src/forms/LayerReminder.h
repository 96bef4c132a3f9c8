#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class LayerSurface;
class QWidget;

// The reminder natively on a Wayland compositor with the layer shell: a
// surface on the overlay layer, drawn over every window, fullscreen ones
// too, and holding the keyboard while it is up, as the reminder does on
// X11. The reminder widget stays an unmapped Qt window whose picture the
// surface shows; the pointer's buttons and the keys that reach the surface
// go to its widgets.
class LayerReminder : public QObject
{
    Q_OBJECT

public:
    LayerReminder(QWidget *reminder, QObject *parent);

    // False where the compositor offers no layer shell.
    bool show();
    void hide();

signals:
    // The compositor took the surface away: the reminder must show otherwise.
    void lost();

private:
    void draw();
    void pointerPressed(QPoint position, Qt::MouseButton button);
    void pointerReleased(QPoint position, Qt::MouseButton button);
    void keyChanged(int key, bool pressed);

    QWidget *m_reminder;
    LayerSurface *m_surface;
    // The picture follows the reminder's changes (its button coming alive,
    // notices added) without a paint event to tell of them.
    QTimer m_redraw;
    QPointer<QWidget> m_pressed;
};
