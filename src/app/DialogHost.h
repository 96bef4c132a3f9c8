#pragma once

#include "EMCIDeviceError.h"

#include <QObject>
#include <QString>

#include <functional>

class QDialog;

// Runs every modal dialog and message box of the program, and shows the
// players' failures. Tests replace the runner to answer dialogs.
class DialogHost : public QObject
{
    Q_OBJECT

public:
    using Runner = std::function<int(QDialog &)>;

    explicit DialogHost(QObject *parent = nullptr);

    void setRunner(Runner runner);
    int run(QDialog &dialog) const;

    QString title() const { return m_title; }

    // A failure: error icon, OK, a full stop added where the text lacks one.
    // Shown from the event loop once the failing handler has returned, so
    // a message box never holds up the rest of a tick.
    void showFailure(const QString &text);
    // The program's own notice: no icon, OK, centred on the screen.
    void showMessage(const QString &text) const;

    // Runs a handler so that a player's failure ends it and is shown,
    // instead of escaping into the event loop.
    template<typename Handler>
    void guard(Handler &&handler)
    {
        try {
            handler();
        } catch (const EMCIDeviceError &error) {
            showFailure(error.text());
        }
    }

private:
    QString m_title;
    Runner m_runner;
};
