/*
 * Sets up a dialog locked at the size its form gives it; the OK button just closes it.
 */
#include "Unit4.h"

#include "FormLayout.h"

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setupUi(this);
    setFixedSize(size());
    FormLayout::place(this);
}

void TAboutBox::OKButtonClick()
{
    close();
}
