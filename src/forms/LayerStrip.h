#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class LayerSurface;
class QAction;
class QMenu;
class QWidget;

// The strip clock natively on a Wayland compositor with the layer shell: a
// surface at the top edge above the windows, where the strip stands on X11.
// The strip widget stays an unmapped Qt window whose picture the surface
// shows; its menu opens inside the same surface, below the strip.
class LayerStrip : public QObject
{
    Q_OBJECT

public:
    LayerStrip(QWidget *strip, QMenu *menu, QObject *parent);

    // False where the compositor offers no layer shell.
    bool show();
    void hide();
    // Draws the strip anew once the events at hand are handled.
    void redraw();

signals:
    // The compositor took the surface away: the strip must show otherwise.
    void lost();

private:
    void draw();
    QPoint menuOrigin() const;
    QAction *menuActionAt(QPoint position) const;
    void openMenu(QPoint position);
    void closeMenu();
    void pointerMoved(QPoint position);
    void pointerPressed(QPoint position, Qt::MouseButton button);
    void pointerReleased(QPoint position, Qt::MouseButton button);

    QWidget *m_strip;
    QMenu *m_menu;
    LayerSurface *m_surface;
    QTimer m_redraw;
    bool m_menuOpen = false;
    // The menu opened with a press and may be chosen from at its release.
    bool m_menuOpenedByPress = false;
    int m_menuLeft = 0;
};
