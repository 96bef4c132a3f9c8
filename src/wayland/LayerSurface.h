#pragma once

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPoint>

#include <memory>

// A surface of the wlr layer shell (KWin, sway and other wlroots compositors):
// one the compositor keeps at a screen edge on a layer above the windows, which
// a window of Qt 6.4 cannot become. It lives on a Wayland connection of its
// own, beside Qt's, shows the pictures it is given and reports the pointer
// over it.
class LayerSurface : public QObject
{
    Q_OBJECT

public:
    enum class Layer { Top = 2, Overlay = 3 };

    explicit LayerSurface(QObject *parent);
    ~LayerSurface() override;

    // Connects to the session's compositor: false where there is none or it
    // offers no layer shell.
    bool open();
    bool isOpen() const;

    // Where the next surface goes: the edges it keeps to (none: centred),
    // its distance from them, and whether it holds the keyboard while shown.
    void setPlacement(Layer layer, Qt::Edges edges, const QMargins &margins, bool holdsKeyboard = false);

    // Maps the surface, or replaces its picture. The picture's size is the
    // surface's size.
    void showPicture(const QImage &picture);
    void hide();

signals:
    void pointerMoved(QPoint position);
    void pointerLeft();
    void pointerPressed(QPoint position, Qt::MouseButton button);
    void pointerReleased(QPoint position, Qt::MouseButton button);
    // A key that reached the surface, as Qt names it; only the keys a
    // dialog's buttons answer to (Space, Return, Enter, Tab, Escape).
    void keyChanged(int key, bool pressed);
    // The compositor took the surface away or the connection ended.
    void closed();

private:
    struct Wayland;
    std::unique_ptr<Wayland> d;
};
