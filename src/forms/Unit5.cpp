#include "Unit5.h"

#include "FormLayout.h"
#include "Unit1.h"
#include "WindowSet.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>

TForm5::TForm5(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , PopupMenu1(new QMenu(this))
{
    setupUi(this);
    FormLayout::place(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(N1);
}

void TForm5::N1Click()
{
    Form1->show();
    hide();
}

void TForm5::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
}

void TForm5::closeEvent(QCloseEvent *event)
{
    Form1->show();
    event->accept();
}
