/*
 * Carries a signal out of its handler through a pipe: the handler writes the number as one byte,
 * the notifier wakes readPipe, and that emits received. The pipe ends are globals because a
 * handler is given no object, so an instance built while another holds them stays inert.
 */
#include "EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the handler, read on the Qt thread; a handler may do no more
// than write(2).
int writeEnd = -1;
int readEnd = -1;

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signalNumber)
{
    // write may change errno under the code that was interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
    int ends[2];
    if (readEnd >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action per signal number as the handler is entered.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signalNumber : handled) {
        struct sigaction previous = {};
        // A signal the starter chose to ignore (nohup) stays ignored.
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
    }
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    // Handlers go before the pipe is closed, or a late signal would write to a closed or reused
    // descriptor.
    for (const int signalNumber : handled) {
        struct sigaction current = {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == onSignal)
            signal(signalNumber, SIG_DFL);
    }
    close(readEnd);
    close(writeEnd);
    readEnd = writeEnd = -1;
}

void EndSignals::readPipe()
{
    unsigned char byte = 0;
    // The read end does not block, so an emptied pipe ends the loop.
    while (read(readEnd, &byte, 1) == 1)
        emit received(byte);
}
