#include "DialogHost.h"
#include "SystemClock.h"
#include "Unit1.h"
#include "WindowSet.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    DialogHost dialogs;
    WindowSet windows(clock, dialogs);
    Form1->show();
    return app.exec();
}
