#include "DialogHost.h"
#include "SystemClock.h"
#include "Unit1.h"
#include "WindowSet.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // With shared-memory images, every repaint of the clock wakes the
    // program again for the X server's completion event; a clock's few
    // changed pixels are cheaper to send in the request itself.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    DialogHost dialogs;
    WindowSet windows(clock, dialogs);
    Form1->show();
    return app.exec();
}
