#pragma once

#include "AutostartEntry.h"
#include "SettingsFile.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

class DialogHost;
class QAction;

// The opt-in memory of the alarms and the clock's look: while the main
// menu's "Запоминать настройки" is ticked, both slots, the clock's colour
// and font and the opt-in items are written at every change and brought
// back at the next start. Also keeps the autostart entry in step with
// "Запускать при входе".
class RememberedSettings : public QObject
{
    Q_OBJECT

public:
    RememberedSettings(DialogHost &dialogs, const SettingsFile &file, const AutostartEntry &autostart,
                       QObject *parent = nullptr);

    // A checkable item to remember by its object name.
    void addOption(QAction *action);
    // Brings back what the file holds, if there is one, and goes on
    // remembering. A file that cannot be used is put aside and reported.
    void restore(const QDateTime &now);

    QJsonObject current() const;

private:
    void apply(const QJsonObject &settings);
    void changed();
    void setRemembering(bool on);
    void setStartingAtLogin(bool on);
    void report(const QString &text);

    DialogHost &m_dialogs;
    SettingsFile m_file;
    AutostartEntry m_autostart;
    QList<QAction *> m_options;
    bool m_applying = false;
    bool m_saveFailureShown = false;
};
