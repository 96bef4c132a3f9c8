#pragma once

#include <QThread>

// Connects to the session and system buses on a thread of its own while the
// windows are being built. The first to ask for a bus (the menu bar asks the
// session bus for a global menu, then accessibility, the notifier and the
// sleep watcher) would otherwise wait for the handshake with the bus on the
// GUI thread before the main window could be shown. Asking for a bus while
// the handshake is under way waits for it, as it would have anyway.
class EarlyBusConnections : public QThread
{
    Q_OBJECT

public:
    explicit EarlyBusConnections(QObject *parent = nullptr);
    // Waits for a handshake still under way.
    ~EarlyBusConnections() override;

protected:
    void run() override;
};
