/*
 * Places windows from two dynamic properties: a valid "position" wins over "centred", and with
 * neither the window stays put.
 */
#include "FormLayout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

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

void bypassManager(QWidget *window, bool bypass)
{
    if (window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint) == bypass)
        return;
    // Changing a window flag makes Qt hide the window, so the caller has to show it again
    // afterwards.
    window->setWindowFlag(Qt::X11BypassWindowManagerHint, bypass);
    place(window);
}

}
