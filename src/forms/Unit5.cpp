#include "Unit5.h"

#include "FormLayout.h"
#include "LayerStrip.h"
#include "StripAccessible.h"
#include "Unit1.h"
#include "WindowSet.h"
#include "X11Front.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

TForm5::TForm5(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , PopupMenu1(new QMenu(this))
{
    // Before anything names the strip: with accessibility on, that makes
    // and keeps its accessible interface, which must be the strip's own.
    StripAccessible::install(metaObject()->className());
    setupUi(this);
    FormLayout::place(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setTitle(tr("Часы"));
    PopupMenu1->setAccessibleName(PopupMenu1->title());
    PopupMenu1->addAction(N1);
    setAccessibleName(tr("Часы"));
    // The Menu key and Shift+F10 reach the pop-up only while the strip has the focus.
    setFocusPolicy(Qt::StrongFocus);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        m_layerStrip = new LayerStrip(this, PopupMenu1, this);
        connect(m_layerStrip, &LayerStrip::lost, this, [this] {
            // Without its surface the strip shows as an ordinary window.
            m_layerStrip->deleteLater();
            m_layerStrip = nullptr;
            if (isVisible()) {
                hide();
                show();
            }
        });
    }
}

void TForm5::setVisible(bool visible)
{
    if (visible && isHidden()) {
        const bool onLayer = m_layerStrip && m_layerStrip->show();
        // On its layer surface the strip is drawn there, never mapped by Qt.
        setAttribute(Qt::WA_DontShowOnScreen, onLayer);
        if (!onLayer)
            FormLayout::bypassManager(this, X11Front::mustBypass(X11Front::managerName()));
    } else if (!visible && m_layerStrip) {
        m_layerStrip->hide();
    }
    QWidget::setVisible(visible);
}

void TForm5::showTime(const QString &text)
{
    Label1->showText(text);
    resize(Label1->width(), height());
    if (m_layerStrip)
        m_layerStrip->redraw();
}

void TForm5::N1Click()
{
    Form1->show();
    hide();
}

void TForm5::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        PopupMenu1->popup(mapToGlobal(rect().bottomLeft()), N1);
        PopupMenu1->setActiveAction(N1);
        return;
    }
    PopupMenu1->popup(event->globalPos());
}

void TForm5::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().bottomLeft(), mapToGlobal(rect().bottomLeft()));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm5::closeEvent(QCloseEvent *event)
{
    Form1->show();
    event->accept();
}
