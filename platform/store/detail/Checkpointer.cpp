#include "platform/store/detail/Checkpointer.h"

#include "platform/store/Sqlite.h"
#include "platform/store/StoreError.h"

#include <QFileInfo>

#include <memory>

namespace platform::detail {

Checkpointer::Checkpointer(const QString &path) : m_path(path) {}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Checkpointer::committed() {
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        idle = !m_due;
        m_due = std::chrono::steady_clock::now() + kIdle;
        m_retries = 0;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    // A thread waiting for a time wakes at the old one and sleeps on to the new; one that waits
    // for no time (after a checkpoint) must be told, or it never folds this burst in.
    if (idle)
        m_wake.notify_all();
}

void Checkpointer::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!m_due) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < *m_due) {
            m_wake.wait_until(lock, *m_due);
            continue;
        }
        m_due.reset();
        lock.unlock();
        const bool whole = checkpoint();
        lock.lock();
        if (!whole && !m_due && m_retries < kRetries) {
            ++m_retries;
            m_due = std::chrono::steady_clock::now() + kIdle;
        }
    }
}

bool Checkpointer::checkpoint() {
    // A store file removed or set aside meanwhile is not made anew, empty, by this thread.
    if (!QFileInfo::exists(m_path))
        return true;
    try {
        sqlite::Database db(m_path);
        db.setBusyTimeout(0); // a store closing joins this thread: it never waits on another program
        sqlite::Statement st(db.handle(), QByteArrayLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        // busy, frames in the WAL, frames in the file
        return st.step() && st.columnInt(0) == 0 && st.columnInt(1) == st.columnInt(2);
    } catch (const StoreError &) {
        return true; // the store's own reads and writes report what is wrong with the file
    }
}

} // namespace platform::detail
