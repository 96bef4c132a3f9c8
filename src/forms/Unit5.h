#pragma once

#include "ui_Unit5.h"

#include <QWidget>

class LayerStrip;
class QMenu;

// The compact strip clock that can stand in for the main window.
class TForm5 : public QWidget, public Ui::TForm5
{
    Q_OBJECT

public:
    explicit TForm5(QWidget *parent = nullptr);

    QMenu *PopupMenu1;

    // Shown, the strip stands at the top edge above the other windows; where
    // the window manager would tile or centre it (sway), it bypasses it, and
    // natively on Wayland it is a layer-shell surface where there is one.
    void setVisible(bool visible) override;

    // The clock's text, with the strip as wide as it.
    void showTime(const QString &text);

public slots:
    void N1Click();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    LayerStrip *m_layerStrip = nullptr;
};
