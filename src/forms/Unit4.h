#pragma once

#include "ui_Unit4.h"

#include <QDialog>

// The about box: the program's name and version, shown beside the clock.
class TAboutBox : public QDialog, public Ui::TAboutBox
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

public slots:
    void OKButtonClick();
};
