#pragma once

#include <QString>

#include <optional>

// The XDG autostart entry that starts the clock when the user logs in.
class AutostartEntry
{
public:
    // The default place: $XDG_CONFIG_HOME/autostart/quillbell.desktop.
    AutostartEntry();
    explicit AutostartEntry(const QString &path);

    QString path() const { return m_path; }
    bool isInstalled() const;
    // An error text, or empty on success; a failed install leaves what was
    // there before.
    QString install(const QString &program);
    void remove();

    // The Exec value that runs program with no arguments, escaped as desktop
    // entries want it; none for a path such a value cannot carry.
    static std::optional<QString> execValue(const QString &program);

private:
    QString m_path;
};
