#include "AutostartEntry.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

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

std::optional<QString> AutostartEntry::execValue(const QString &program)
{
    // A value is one line of UTF-8 text; a file name the program could not
    // read back the same way has no place in it either.
    if (program.isEmpty() || QFile::decodeName(QFile::encodeName(program)) != program)
        return std::nullopt;
    QString value = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        // Inside the quotes these four are escaped with a backslash; then,
        // as in any string value, each backslash is written twice. A field
        // code's % is doubled.
        if (c == u'"' || c == u'`' || c == u'$')
            value += QStringLiteral("\\\\");
        else if (c == u'\\')
            value += QStringLiteral("\\\\\\");
        else if (c == u'%')
            value += u'%';
        value += c;
    }
    value += u'"';
    // GLib looks for the program named first before it expands the field
    // codes, so a doubled % there would name no file and the session would
    // not start the clock: the path then goes to env as its argument.
    if (program.contains(u'%'))
        value.prepend(QStringLiteral("/usr/bin/env "));
    return value;
}

QString AutostartEntry::install(const QString &program)
{
    const std::optional<QString> exec = execValue(program);
    if (!exec)
        return QStringLiteral("путь к программе нельзя записать в файл запуска: %1").arg(program);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillbell\n"
                                         "Exec=%1\n"
                                         "Icon=quillbell\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                                  .arg(*exec);
    return AtomicFile::write(m_path, entry.toUtf8(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
}

void AutostartEntry::remove()
{
    QFile::remove(m_path);
}
