/*
 * Installs a runner in a DialogHost: a message box is recorded and gets Ok, another dialog is
 * counted and handed to answer. The runner holds this, so the script must outlive the dialogs the
 * host runs.
 */
#pragma once

#include "DialogHost.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>

// Answers the program's dialogs in place of a user and remembers what the
// message boxes said.
class DialogScript
{
public:
    struct Message
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    explicit DialogScript(DialogHost &host)
    {
        host.setRunner([this](QDialog &dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
                messages.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
                return int(QMessageBox::Ok);
            }
            ++dialogsRun;
            // With no answer set, the dialog counts as cancelled.
            return answer ? answer(dialog) : int(QDialog::Rejected);
        });
    }

    std::function<int(QDialog &)> answer;
    QList<Message> messages;
    int dialogsRun = 0;
};
