// Copied into a package's bin folder by check_deb.sh: exits 0 when the
// program's loader finds the player module where the package put it.
#include "MediaBackend.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (MediaBackend::instance())
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(MediaBackend::loadError()));
    return 1;
}
