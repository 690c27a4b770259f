/*
 * Keeps a process-wide, mutex-guarded map from language code to folder to stamp, recording the
 * package folders whose load failed on their files. mark and forget change the map under the lock,
 * then post kChangedNotification on the main thread after the lock is released. forgetChanged
 * posts only when it dropped a folder, and clear posts nothing. matches and isDamaged only read
 * the map under the same lock.
 */
#include "services/offline/QVDamagedPackages.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

// Allocated on the first call and never deleted; the function-local static makes that first
// initialisation thread-safe.
QVDamagedPackages &QVDamagedPackages::shared() {
    static QVDamagedPackages *instance = new QVDamagedPackages;
    return *instance;
}

void QVDamagedPackages::changed() {
    // Posted through the main queue, so observers run on the main thread whichever thread changed
    // the map.
    platform::dispatchAsyncMain([] {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kChangedNotification), {});
    });
}

void QVDamagedPackages::mark(const QString &code, const QString &folder, const QString &stamp) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Marking a folder that is already marked replaces its stamp, since QHash::insert
        // overwrites.
        m_marks[code].insert(folder, stamp);
    }
    changed();
}

void QVDamagedPackages::forget(const QString &code, const QString &folder) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_marks.find(code);
        // An unknown code, or a named folder that is not marked, returns before changed(), so no
        // notification is posted.
        if (it == m_marks.end() || (!folder.isEmpty() && !it->contains(folder)))
            return;
        if (!folder.isEmpty())
            it->remove(folder);
        // An empty folder drops the whole code, and removing the last folder drops it too, so
        // isDamaged is true only while some folder is marked.
        if (folder.isEmpty() || it->isEmpty())
            m_marks.erase(it);
    }
    changed();
}

void QVDamagedPackages::forgetChanged(const QHash<QString, QString> &stamps) {
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto code = m_marks.begin(); code != m_marks.end();) {
            for (auto folder = code->begin(); folder != code->end();) {
                // A folder absent from stamps gets QHash::value's default and is dropped unless it
                // was marked with that same value. Example: {de: {/p/de: s1}} with stamps {/p/de:
                // s2} drops the folder, then the now empty code.
                const bool same = stamps.value(folder.key()) == folder.value();
                dropped = dropped || !same;
                folder = same ? std::next(folder) : code->erase(folder);
            }
            code = code->isEmpty() ? m_marks.erase(code) : std::next(code);
        }
    }
    if (dropped)
        changed();
}

bool QVDamagedPackages::matches(const QString &code, const QString &folder, const QString &stamp) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_marks.constFind(code);
    // The stamp must equal the marked one, so a folder whose files changed since it was marked no
    // longer matches and is loaded again.
    return it != m_marks.constEnd() && it->contains(folder) && it->value(folder) == stamp;
}

bool QVDamagedPackages::isDamaged(const QString &code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_marks.contains(code);
}

void QVDamagedPackages::clear() {
    // Posts no change notification.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_marks.clear();
}
