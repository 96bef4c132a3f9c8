#include "SettingsFile.h"

#include "AtomicFile.h"
#include "BoundedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A number no double holds (1e999, 1e-999) fails the whole parse: read as
// null, it spoils its own field alone. Strings are passed over as they are.
QByteArray withUnreadableNumbersNull(const QByteArray &json)
{
    const auto inNumber = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e'
                                              || c == 'E'; };
    QByteArray read;
    read.reserve(json.size());
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < json.size();) {
        const char c = json.at(i);
        if (inString || c == '"' || !(c == '-' || (c >= '0' && c <= '9'))) {
            if (escaped)
                escaped = false;
            else if (inString && c == '\\')
                escaped = true;
            else if (c == '"')
                inString = !inString;
            read += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < json.size() && inNumber(json.at(end)))
            ++end;
        const QByteArrayView number(json.constData() + i, end - i);
        double value = 0;
        const std::from_chars_result parsed = std::from_chars(number.begin(), number.end(), value);
        const bool unreadable = parsed.ptr == number.end() && parsed.ec == std::errc::result_out_of_range;
        read += unreadable ? QByteArrayView("null") : number;
        i = end;
    }
    return read;
}

}

// Renamed to stem, or stem-2, stem-3...: whatever is at those names already
// was kept aside before and stays. Empty when it cannot be moved.
static QString keepAside(const QString &path, const QString &stem)
{
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = attempt == 1 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        const QByteArray to = QFile::encodeName(name);
        int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // A file system that cannot promise it: asked first, then moved.
        if (moved != 0 && errno == EINVAL) {
            struct stat existing;
            if (::lstat(to.constData(), &existing) == 0)
                continue;
            moved = ::rename(from.constData(), to.constData());
        }
        if (moved == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

SettingsFile::SettingsFile()
    : SettingsFile(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                           .filePath(QStringLiteral("quillbell/quillbell.json")))
{
}

SettingsFile::SettingsFile(const QString &path)
    : m_path(path)
{
}

bool SettingsFile::exists() const
{
    return QFileInfo::exists(m_path);
}

SettingsFile::Loaded SettingsFile::load(const QDateTime &now)
{
    Loaded loaded;
    QByteArray content;
    loaded.error = BoundedFile(QFile::encodeName(m_path)).read(content, maximumSize);
    if (loaded.error.isEmpty()) {
        QJsonParseError parse;
        QJsonDocument document = QJsonDocument::fromJson(content, &parse);
        if (parse.error == QJsonParseError::IllegalNumber)
            document = QJsonDocument::fromJson(withUnreadableNumbersNull(content), &parse);
        if (parse.error != QJsonParseError::NoError)
            loaded.error = parse.errorString();
        else if (!document.isObject())
            loaded.error = QStringLiteral("no settings object");
        else
            loaded.settings = document.object();
    }
    if (!loaded.error.isEmpty()) {
        // Renames the name only: a link is kept aside as a link, and what
        // it points to stays as it is.
        const QString stem = m_path + QStringLiteral(".corrupt-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        loaded.keptAs = keepAside(m_path, stem);
    }
    return loaded;
}

QString SettingsFile::save(const QJsonObject &settings)
{
    return AtomicFile::write(m_path, QJsonDocument(settings).toJson(), S_IRUSR | S_IWUSR);
}

void SettingsFile::remove()
{
    QFile::remove(m_path);
}
