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

Loaded loadModule(const QString &programFolder)
{
    using Entry = MediaBackend *(*)();
    // A program that links the module (the tests do) has it already.
    void *entry = dlsym(RTLD_DEFAULT, entryName);
    QString error;
    if (!entry && !programFolder.isEmpty()) {
        // Where it is installed, else beside the program in the build folder.
        const QDir folder(programFolder);
        const QStringList paths = { QDir(folder.filePath(QStringLiteral(QUILLBELL_MODULE_DIR))).filePath(QLatin1String(moduleName)),
                                    folder.filePath(QLatin1String(moduleName)) };
        for (const QString &path : paths) {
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

// The module is looked up on the first caller's thread, which is the event
// loop's: loadInBackground() looks it up before it hands GStreamer's own
// start to a worker.
const Loaded &module()
{
    static const Loaded loaded = loadModule(QCoreApplication::applicationDirPath());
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
        MediaBackend *backend = instance();
        if (backend)
            QThreadPool::globalInstance()->start([backend] { backend->load(); });
    });
}
