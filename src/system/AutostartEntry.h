#pragma once

#include <QString>

// The XDG autostart entry that starts the clock when the user logs in.
class AutostartEntry
{
public:
    // The default place: $XDG_CONFIG_HOME/autostart/quillbell.desktop.
    AutostartEntry();
    explicit AutostartEntry(const QString &path);

    QString path() const { return m_path; }
    bool isInstalled() const;
    // An error text, or empty on success.
    QString install(const QString &program);
    void remove();

private:
    QString m_path;
};
