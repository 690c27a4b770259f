#include "platform/store/detail/WalFile.h"

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform::detail {
namespace {

constexpr qint64 kHeaderBytes = 32;
constexpr qint64 kFrameHeaderBytes = 24;
// SQLite's WAL index: the lock every open connection holds a share of (WALINDEX_LOCK_OFFSET + 8 locks).
constexpr qint64 kIndexOpenLockByte = 128;

quint32 bigEndian(const uchar *p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

struct Checksum {
    quint32 s0 = 0;
    quint32 s1 = 0;
    bool operator==(const Checksum &o) const { return s0 == o.s0 && s1 == o.s1; }
};

// SQLite's WAL checksum: 32-bit words, in the byte order the WAL's magic number names.
Checksum sum(Checksum c, const uchar *data, qint64 bytes, bool bigEndianWords) {
    for (qint64 i = 0; i + 8 <= bytes; i += 8) {
        const uchar *p = data + i;
        const quint32 x0 = bigEndianWords ? bigEndian(p)
                                          : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) |
                                                (quint32(p[1]) << 8) | quint32(p[0]);
        const quint32 x1 = bigEndianWords ? bigEndian(p + 4)
                                          : (quint32(p[7]) << 24) | (quint32(p[6]) << 16) |
                                                (quint32(p[5]) << 8) | quint32(p[4]);
        c.s0 += x0 + c.s1;
        c.s1 += x1 + c.s0;
    }
    return c;
}

Checksum stored(const uchar *p) {
    return {bigEndian(p), bigEndian(p + 4)};
}

} // namespace

WalReading readWal(const QString &walPath) {
    WalReading reading;
    QFile file(walPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= kHeaderBytes)
        return reading;
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    const quint32 magic = bigEndian(data);
    const quint32 pageSize = bigEndian(data + 8);
    const bool bigEndianWords = (magic & 1) != 0;
    const bool pageSizeFits = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    if ((magic & ~1u) != 0x377f0682u || !pageSizeFits ||
        !(sum({}, data, 24, bigEndianWords) == stored(data + 24))) {
        // SQLite reads nothing of a WAL whose header does not read; frames behind it were written.
        reading.damaged = true;
        reading.why = QStringLiteral("its header does not read");
        return reading;
    }
    const qint64 frameBytes = kFrameHeaderBytes + pageSize;
    // Each frame's checksum goes on from the one before. After a frame that fails, the next is
    // checked against both what it should have been and what was written, so a commit behind a
    // damaged frame is still recognised as one.
    Checksum seeds[2] = {stored(data + 24), stored(data + 24)};
    bool failed = false;
    for (qint64 at = kHeaderBytes; at + frameBytes <= size; at += frameBytes) {
        const uchar *frame = data + at;
        const bool ourRound =
            bigEndian(frame + 8) == bigEndian(data + 16) && bigEndian(frame + 12) == bigEndian(data + 20);
        Checksum computed[2];
        bool sound = false;
        for (int s = 0; s < (failed ? 2 : 1); ++s) {
            computed[s] = sum(sum(seeds[s], frame, 8, bigEndianWords), frame + kFrameHeaderBytes, pageSize,
                              bigEndianWords);
            sound = sound || computed[s] == stored(frame + 16);
        }
        const bool commit = bigEndian(frame + 4) != 0;
        if (ourRound)
            ++reading.frames;
        if (ourRound && sound && !failed && commit)
            reading.readable = reading.frames;
        if (ourRound && sound && failed && commit) {
            reading.damaged = true;
            reading.why = QStringLiteral("a commit lies behind a frame that does not read");
        }
        if (!ourRound || !sound)
            failed = true;
        seeds[0] = failed ? stored(frame + 16) : computed[0];
        seeds[1] = computed[0];
    }
    if (reading.damaged)
        reading.why = QStringLiteral("%1: SQLite reads %2 of its %3 frames")
                          .arg(reading.why)
                          .arg(reading.readable)
                          .arg(reading.frames);
    return reading;
}

bool walInUse(const QString &storePath) {
    // Asked of the kernel's list, not with a lock query: closing a descriptor of our own on the
    // file would drop every lock this process's connections hold on it.
    struct stat index {};
    if (::stat(QFile::encodeName(storePath + QStringLiteral("-shm")).constData(), &index) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return true; // not known: left alone
    // "1: POSIX  ADVISORY  READ 1234 08:01:56789 128 128", the device's numbers in hexadecimal.
    const QByteArray file = QByteArray::number(major(index.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(index.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(index.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields.at(5) == file && fields.at(6).toLongLong() <= kIndexOpenLockByte &&
            (fields.at(7) == "EOF" || fields.at(7).toLongLong() >= kIndexOpenLockByte))
            return true;
    }
    return false;
}

} // namespace platform::detail
