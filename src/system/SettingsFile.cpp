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
#include <cstdio>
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

SettingsFile::Loaded SettingsFile::load()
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
        loaded.keptAs = m_path + QStringLiteral(".corrupt-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(loaded.keptAs).constData()) != 0)
            loaded.keptAs.clear();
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
