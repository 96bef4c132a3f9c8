#include "AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

AutostartEntry::AutostartEntry()
    : AutostartEntry(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                             .filePath(QStringLiteral("autostart/quillbell.desktop")))
{
}

AutostartEntry::AutostartEntry(const QString &path)
    : m_path(path)
{
}

bool AutostartEntry::isInstalled() const
{
    return QFileInfo::exists(m_path);
}

QString AutostartEntry::install(const QString &program)
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Exec quotes the path as the desktop entry format wants it.
    QString quoted = program;
    for (const QString special : {QStringLiteral("\\"), QStringLiteral("\""), QStringLiteral("`"),
                                  QStringLiteral("$")})
        quoted.replace(special, QStringLiteral("\\") + special);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillbell\n"
                                         "Exec=\"%1\"\n"
                                         "Icon=quillbell\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                                  .arg(quoted);
    file.write(entry.toUtf8());
    if (!file.commit())
        return file.errorString();
    return {};
}

void AutostartEntry::remove()
{
    QFile::remove(m_path);
}
