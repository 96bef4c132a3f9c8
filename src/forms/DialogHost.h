#pragma once

#include "EMCIDeviceError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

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
    // Runs a dialog modal to its own window only, so that no dialog keeps
    // the reminder, a window of its own, from being dismissed.
    int run(QDialog &dialog) const;

    QString title() const { return m_title; }

    // While its window is visible, failure boxes are placed clear of that
    // window, or failing room for that, at least clear of `widget`.
    void keepUncovered(QWidget *widget);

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
    QWidget *boxParent() const;

    QString m_title;
    Runner m_runner;
    QPointer<QWidget> m_uncovered;
};
