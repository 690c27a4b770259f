#pragma once

// Internals of the store; not for use outside platform/store.

#include <QString>

namespace platform::detail {

// What a store's -wal file holds beside what SQLite will read of it. SQLite reads the frames of
// the WAL up to the first whose checksum fails and drops the rest without a word: a commit after
// that frame is lost. A frame cut at the end (a write that never finished) loses nothing.
struct WalReading {
    bool damaged = false; // a commit lies beyond a frame SQLite cannot read
    qint64 frames = 0;    // frames of the WAL's present round
    qint64 readable = 0;  // of which SQLite reads so many
    QString why;
};

WalReading readWal(const QString &walPath);

// Whether a connection, of this process or another, has the store open (it holds the WAL index's
// lock): its WAL is then being written and not for an opening to judge.
bool walInUse(const QString &storePath);

} // namespace platform::detail
