#pragma once

// Internals of the store; not for use outside platform/store.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::detail {

// Folds the WAL into the file a moment after the last commit, on a thread of its own: until a
// checkpoint, every commit lives only in the -wal file, and a crash that damages it would take
// them all. It checkpoints passively on a connection of its own, so it waits for no one and holds
// no writer up (a reader still on an older snapshot keeps its frames for the next round), and it
// leaves the WAL's header alone, which other connections would take for another program's commit.
// The thread starts with the first commit, runs again a moment after each burst of commits, and
// sleeps, without waking, while nothing is written.
class Checkpointer {
public:
    static constexpr std::chrono::milliseconds kIdle{2000};

    explicit Checkpointer(const QString &path);
    ~Checkpointer(); // a checkpoint under way ends first
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;

    void committed(); // any thread

private:
    void run();
    bool checkpoint(); // true when every frame is in the file

    // A reader that keeps an old snapshot is waited for so many rounds, then until the next commit.
    static constexpr int kRetries = 5;

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::chrono::steady_clock::time_point> m_due;
    int m_retries = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace platform::detail
