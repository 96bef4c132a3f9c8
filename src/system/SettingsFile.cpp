#include "SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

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
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = file.errorString();
    } else {
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
        file.close();
        if (parse.error != QJsonParseError::NoError)
            loaded.error = parse.errorString();
        else if (!document.isObject())
            loaded.error = QStringLiteral("no settings object");
        else
            loaded.settings = document.object();
    }
    if (!loaded.error.isEmpty()) {
        loaded.keptAs = m_path + QStringLiteral(".corrupt-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(m_path, loaded.keptAs))
            loaded.keptAs.clear();
    }
    return loaded;
}

QString SettingsFile::save(const QJsonObject &settings)
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(QJsonDocument(settings).toJson());
    if (!file.commit())
        return file.errorString();
    return {};
}

void SettingsFile::remove()
{
    QFile::remove(m_path);
}
