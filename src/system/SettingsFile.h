#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// The one file the remembered settings live in, under the user's XDG
// configuration folder. Written whole and atomically; read only when it is a
// regular file of a sane size, so that nothing put at its name (a pipe, a
// device, a huge file) can hold up the start.
class SettingsFile
{
public:
    // Larger than any settings the program writes by far.
    static constexpr qint64 maximumSize = 1024 * 1024;

    // The default place: $XDG_CONFIG_HOME/quillbell/quillbell.json.
    SettingsFile();
    explicit SettingsFile(const QString &path);

    QString path() const { return m_path; }
    bool exists() const;

    struct Loaded
    {
        QJsonObject settings;
        // Empty unless the file could not be used; it is then kept aside.
        QString error;
        QString keptAs;
    };
    // A file that cannot be read or parsed is moved aside under a new name
    // that tells when (now), so the next start begins afresh and nothing is
    // lost; an earlier one kept aside is never replaced.
    Loaded load(const QDateTime &now);
    // An error text, or empty on success; the previous file is then intact.
    QString save(const QJsonObject &settings);
    void remove();

private:
    QString m_path;
};
