/*
 * Loads libpulse at run time and fills a table of pointers to its functions. The shared table is
 * opened once, on first use, and is either complete or null, so callers need to check only the
 * table itself.
 */
#include "PulseLibrary.h"

#include <dlfcn.h>

#include <type_traits>

const PulseLibrary *PulseLibrary::instance()
{
    // A static local is initialised once even with several threads. A failure is kept as well: no
    // retry, one warning.
    static const std::unique_ptr<const PulseLibrary> library = [] {
        QString error;
        auto opened = open("libpulse.so.0", &error);
        if (!opened)
            qWarning("The mixer cannot be watched: %s", qPrintable(error));
        return opened;
    }();
    return library.get();
}

std::unique_ptr<const PulseLibrary> PulseLibrary::open(const char *file, QString *error)
{
    // Left open once its functions are found: the mixer's thread runs in it.
    void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    auto library = std::make_unique<PulseLibrary>();
    bool complete = true;
    const auto find = [&](auto &function, const char *name) {
        // After the first failure the remaining lookups are skipped, so the error names the first
        // missing function.
        if (!complete)
            return;
        void *found = dlsym(handle, name);
        if (!found) {
            *error = QStringLiteral("%1: %2 not found").arg(QString::fromLocal8Bit(file), QLatin1String(name));
            complete = false;
            return;
        }
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(found);
    };
// For context_connect this becomes find(library->context_connect, "pa_context_connect").
#define QUILLBELL_PULSE_FIND(name) find(library->name, "pa_" #name);
    QUILLBELL_PULSE_FUNCTIONS(QUILLBELL_PULSE_FIND)
#undef QUILLBELL_PULSE_FIND
    if (!complete) {
        dlclose(handle);
        return nullptr;
    }
    return library;
}
