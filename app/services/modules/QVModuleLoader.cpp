/*
 * Resolves a module's entry point on a lazily made single-thread pool, running `first` before and
 * `warm` after the lookup on that worker, then posts the entry or error text to the main thread.
 * The first load under each application instance adds a post routine that waits for the pool at
 * quit. mapPlugins opens every plugin library of a folder, each folder once per process, under a
 * mutex.
 */
#include "services/modules/QVModuleLoader.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <dlfcn.h>

namespace {

QThreadPool &pool() {
    // Kept for the whole run: statics go in no fixed order, and a load may still be running.
    static QThreadPool *loads = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("QVModuleLoader"));
        // One thread, so loads run one after another and never resolve symbols concurrently.
        made->setMaxThreadCount(1);
        // An idle worker exits after two seconds; the next load starts a new one.
        made->setExpiryTimeout(2000);
        return made;
    }();
    return *loads;
}

// The application waits for a running load before it goes: the answer is posted to it.
void waitAtQuit() {
    static QCoreApplication *registered = nullptr;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || registered == application)
        return;
    registered = application;
    qAddPostRoutine(QVModuleLoader::waitForLoads);
}

} // namespace

namespace QVModuleLoader {

void load(platform::OnDemandLibrary &library, const char *symbol, QObject *context, Loaded loaded, Warm warm,
          Warm first) {
    waitAtQuit();
    const QPointer<QObject> owner(context);
    // A QPointer reads null both for no context and for a destroyed one; this flag keeps a null
    // context from cancelling the call.
    const bool owned = context != nullptr;
    // The library is captured by reference, so it must outlive the task.
    pool().start([&library, symbol, owner, owned, loaded = std::move(loaded), warm = std::move(warm),
                  first = std::move(first)] {
        if (first)
            first();
        void *entry = library.symbol(symbol);
        // The error is read on the worker, right after the failed lookup; it is empty when the
        // symbol was found.
        const QString error = entry ? QString() : library.error();
        if (entry && warm)
            warm();
        platform::dispatchAsyncMain([owner, owned, loaded, entry, error] {
            if ((owned && !owner) || !loaded)
                return;
            loaded(entry, error);
        });
    });
}

void mapPlugins(const QStringList &folders) {
    static QMutex mutex;
    static QSet<QString> mapped;
    const QMutexLocker lock(&mutex);
    for (const QString &folder : folders) {
        if (mapped.contains(folder))
            continue;
        mapped.insert(folder);
        const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1Char('/') + folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.so")}, QDir::Files))
            dlopen(QFile::encodeName(dir.filePath(name)).constData(), RTLD_LAZY | RTLD_LOCAL);
    }
}

void waitForLoads() {
    pool().waitForDone();
}

} // namespace QVModuleLoader
