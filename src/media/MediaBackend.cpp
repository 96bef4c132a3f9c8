#include "MediaBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <dlfcn.h>

#include <mutex>

#ifndef QUILLBELL_MODULE_DIR
#error "QUILLBELL_MODULE_DIR names the module's installed folder, relative to the program's"
#endif

namespace {

const char entryName[] = "quillbell_media_backend";
const char moduleName[] = "libquillbell-gstreamer.so";

struct Loaded
{
    MediaBackend *backend = nullptr;
    QString error;
};

Loaded loadModule()
{
    using Entry = MediaBackend *(*)();
    // A program that links the module (the tests do) has it already.
    void *entry = dlsym(RTLD_DEFAULT, entryName);
    QString error;
    if (!entry) {
        // Beside the program in the build folder, else where it is installed.
        const QDir programFolder(QCoreApplication::applicationDirPath());
        const QStringList folders = { programFolder.path(),
                                      programFolder.filePath(QStringLiteral(QUILLBELL_MODULE_DIR)) };
        for (const QString &folder : folders) {
            const QString path = QDir(folder).filePath(QLatin1String(moduleName));
            if (!QFile::exists(path))
                continue;
            void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                error = QString::fromLocal8Bit(dlerror());
                continue;
            }
            entry = dlsym(module, entryName);
            if (entry)
                break;
            error = QString::fromLocal8Bit(dlerror());
            dlclose(module);
        }
    }
    if (!entry) {
        return { nullptr, QStringLiteral("Не удалось загрузить проигрыватель (%1): %2")
                                  .arg(QLatin1String(moduleName),
                                       error.isEmpty() ? QStringLiteral("файл не найден") : error) };
    }
    return { reinterpret_cast<Entry>(entry)(), QString() };
}

const Loaded &module()
{
    static const Loaded loaded = loadModule();
    return loaded;
}

}

MediaBackend *MediaBackend::instance()
{
    return module().backend;
}

QString MediaBackend::loadError()
{
    return module().error;
}

void MediaBackend::loadInBackground()
{
    static std::once_flag started;
    std::call_once(started, [] {
        QThreadPool::globalInstance()->start([] {
            if (MediaBackend *backend = instance())
                backend->load();
        });
    });
}
