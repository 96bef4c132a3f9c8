#include "ActivationToken.h"
#include "CommandLine.h"
#include "DialogHost.h"
#include "EarlyBusConnections.h"
#include "EndSignals.h"
#include "PlatformChoice.h"
#include "Program.h"
#include "SingleInstance.h"
#include "SystemClock.h"

#include <QApplication>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    // Options for shortcuts and scripts need no display and no window.
    if (const std::optional<int> status = CommandLine::run(argc, argv))
        return *status;
    // Before any thread starts. Each ring's pipeline threads would take
    // malloc arenas of their own and leave them fragmented by what they
    // free, the clock growing ring after ring; in the one arena, trimmed as
    // each pipeline is retired, that memory goes back.
    mallopt(M_ARENA_MAX, 1);
    // With shared-memory images, every repaint of the clock wakes the
    // program again for the X server's completion event; a clock's few
    // changed pixels are cheaper to send in the request itself.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Before Qt reads the launcher's startup id and removes it: a second
    // start hands it to the running clock.
    const QByteArray launchToken = ActivationToken::fromEnvironment(QProcessEnvironment::systemEnvironment());
    // Before any thread starts: the environment is not safe to change while
    // another thread may read it.
    PlatformChoice::apply();
    // Reading the font configuration is the longest single step of the
    // start and needs nothing of Qt: it runs while Qt sets up, and Qt's font
    // database then finds it read.
    const std::jthread fontConfiguration(FcInit);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // A second copy would ring every alarm twice: it brings the first one
    // forward instead. Without a socket of the user's alone, a clock that
    // runs beats no clock.
    QString noSocket;
    SingleInstance instance(SingleInstance::sessionName(&noSocket));
    if (noSocket.isEmpty()) {
        switch (SingleInstance::askToRaise(instance.name(), launchToken)) {
        case SingleInstance::Answer::Answered:
            return 0;
        case SingleInstance::Answer::Silent:
            std::fprintf(stderr, "quillbell: a clock already runs in this session but did not answer; "
                                 "not starting a second one\n");
            return 1;
        case SingleInstance::Answer::NoClock:
            if (!instance.listen())
                noSocket = QStringLiteral("cannot listen on %1: %2").arg(instance.name(), qt_error_string(errno));
            break;
        }
    }
    if (!noSocket.isEmpty())
        std::fprintf(stderr, "quillbell: %s; later starts will not find this clock\n", qPrintable(noSocket));
    EarlyBusConnections buses;
    buses.start();

    // Logout and Ctrl+C end the clock as Выход does: the end-of-run notice
    // is sent and the loud ring's level put back.
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::received, &app, &QCoreApplication::quit);

    SystemClock clock;
    DialogHost dialogs;
    Program program(clock, dialogs, Program::session());
    program.serve(instance);
    program.show();
    // Building the windows and reading the fonts leaves freed memory that
    // malloc keeps for later; a clock that then idles all day never needs it.
    QTimer::singleShot(0, [] { malloc_trim(0); });
    return app.exec();
}
