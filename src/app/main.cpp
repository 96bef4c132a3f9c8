#include "DesktopNotifier.h"
#include "DialogHost.h"
#include "SystemClock.h"
#include "Unit1.h"
#include "Unit3.h"
#include "WindowSet.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    DialogHost dialogs;
    WindowSet windows(clock, dialogs);
    DesktopNotifier notifier(DesktopNotifier::sessionBus());
    Form3->setNotifier(&notifier);
    Form1->show();
    return app.exec();
}
