/*
 * Checks a zip package's entries, unpacks them into a private staging folder beside the
 * destination, and only then moves the result into place, so a failed or killed unpack leaves the
 * installed package as it was. unpack() runs the steps in order: readEntries and checkLayout
 * reject bad names, links, duplicates and wrong layouts before anything is written, and sizeBound
 * caps what extract may write. InstallLock lets one unpack run at a time, and place() or
 * QVTranslationSlots swaps the staged items in. Every stage shares the kStagePrefix name, so
 * removeStaleStages and finishInterrupted can find what a killed unpack left. The free-space
 * function and the step hook are process-wide statics that tests can replace.
 */
#include "services/packages/QVPackageUnpacker.h"

#include "core/models/QVPackageFolders.h"
#include "services/packages/QVTranslationSlots.h"
#include "services/packages/QVZipArchive.h"

#include "core/localization/QVLocalizedString.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Room kept free beyond the unpacked size, for the file system's own needs.
constexpr qint64 kSpareBytes = 1 << 20;
// No package needs longer or deeper names; the name checks keep every folder prefix, so
// these bound their memory.
constexpr size_t kMaxNameBytes = 4096;
// Compared with the number of '/' in the raw name, so a name with 64 slashes passes and one with
// 65 is refused.
constexpr int kMaxNameDepth = 64;
// Every staging folder's name starts with this, which is how removeStaleStages tells stages from
// packages in the same parent.
const QString kStagePrefix = QStringLiteral(".unpack-");
// The margin over the catalogue's size: its rounding, and a package a little larger than listed.
constexpr qint64 kBoundSlack = qint64(16) << 20;

// A function-local static, so the mutex exists before the first unpack on any thread.
QMutex &unpackMutex() {
    static QMutex mutex;
    return mutex;
}

// Empty until setFreeSpaceFunction gives one; freeSpace() then falls back to QStorageInfo.
QVPackageUnpacker::FreeSpace &freeSpaceFunction() {
    static QVPackageUnpacker::FreeSpace function;
    return function;
}

QVPackageUnpacker::StepHook &stepHook() {
    static QVPackageUnpacker::StepHook hook;
    return hook;
}

// Reports a finished step to the hook when one is set; with no hook the call does nothing.
void stepDone(const char *step) {
    if (const QVPackageUnpacker::StepHook &hook = stepHook())
        hook(step);
}

// One unpack at a time: in this process, and across the programs sharing the folder (the
// program and the demo tool); the lock goes with the process when it is killed.
class InstallLock {
public:
    // The process-wide mutex is taken first, so threads of this process queue here before the
    // folder lock. With wait false, a busy mutex returns at once with nothing held. The folder
    // itself is then opened and flock'd. m_held is true only when both the open and the flock
    // succeed, and without wait a lock held elsewhere makes flock fail instead of blocking.
    InstallLock(const QString &folder, bool wait) {
        if (wait)
            unpackMutex().lock();
        else if (!unpackMutex().tryLock())
            return;
        m_locked = true;
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_held = m_fd >= 0 && ::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor drops the flock; the mutex is released only if the constructor took
    // it.
    ~InstallLock() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_locked)
            unpackMutex().unlock();
    }
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;
    bool isHeld() const { return m_held; }

private:
    int m_fd = -1;
    // m_locked records the mutex and m_held the folder lock. They differ when the open or the
    // flock fails after the mutex was taken.
    bool m_locked = false;
    bool m_held = false;
};

// Uses the test function when one is set, else the bytes QStorageInfo reports available on the
// folder's disk.
qint64 freeSpace(const QString &folder) {
    if (const QVPackageUnpacker::FreeSpace &function = freeSpaceFunction())
        return function(folder);
    return QStorageInfo(folder).bytesAvailable();
}

// Every unpack error carries the class's domain, the code, a localized message looked up by key,
// and the technical detail under NSDebugDescription.
platform::Error unpackError(QVPackageUnpacker::ErrorCode code, const char *key, const QString &detail) {
    return platform::Error(QString::fromLatin1(QVPackageUnpacker::kErrorDomain), code,
                           QVLocalizedString(QString::fromLatin1(key)),
                           {{QStringLiteral("NSDebugDescription"), detail}});
}

platform::Error damaged(const QString &detail) {
    return unpackError(QVPackageUnpacker::UnreadableArchive, "_loc_err_package_damaged", detail);
}

platform::Error unsafe(const QString &detail) {
    // Shares the damaged-package message with damaged() but carries the UnsafeEntry code.
    return unpackError(QVPackageUnpacker::UnsafeEntry, "_loc_err_package_damaged", detail);
}

platform::Error wrongLayout(const QString &detail) {
    return unpackError(QVPackageUnpacker::WrongLayout, "_loc_err_package_layout", detail);
}

platform::Error tooLarge(qint64 bound) {
    return unpackError(QVPackageUnpacker::TooLarge, "_loc_err_package_too_large",
                       QStringLiteral("the package unpacks to more than %1 bytes").arg(bound));
}

// A write that fails while less than kSpareBytes remain is reported as a full disk; otherwise it
// is a plain write failure with the given detail.
platform::Error writeFailed(const QString &folder, const QString &detail) {
    if (freeSpace(folder) < kSpareBytes)
        return unpackError(QVPackageUnpacker::NotEnoughSpace, "_loc_err_package_disk_full", detail);
    return unpackError(QVPackageUnpacker::WriteFailed, "_loc_err_package_write", detail);
}

// One archive entry as unpack uses it: index addresses it in the archive, and size is the declared
// unpacked size that extract holds the written bytes to.
struct Entry {
    quint64 index;
    QString path; // relative, "/"-separated, without a trailing "/"
    bool isFolder;
    quint64 size;
};

// The entry's path when it stays inside the folder, else an empty string.
QString safePath(const QString &name) {
    // Refused: empty names, absolute names, and names with a backslash or a NUL. Example: "a/../b"
    // fails on its ".." part and "a//b" on its empty part, while "dir/" becomes "dir".
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return {};
    QString path = name;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return path;
}

// Every file's name names nothing else: no second file, and no folder, of
// its own or above another entry (the unpack could only fail half-way).
platform::Error checkNames(const std::vector<Entry> &entries) {
    // Folders come from folder entries and from every prefix of every path, so "a/b/c" adds "a"
    // and "a/b" even when there is no entry for them.
    QSet<QString> files;
    QSet<QString> folders;
    for (const Entry &entry : entries) {
        if (entry.isFolder)
            folders.insert(entry.path);
        else if (files.contains(entry.path))
            return unsafe(QStringLiteral("%1 appears twice").arg(entry.path));
        else
            files.insert(entry.path);
        // Each '/' position gives one prefix. Paths never start with '/', so the loop ends only
        // when no further slash is found.
        for (int slash = entry.path.indexOf(QLatin1Char('/')); slash > 0;
             slash = entry.path.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(entry.path.left(slash));
    }
    // Example: a file entry "data" and an entry "data/x" put "data" in both sets, and the archive
    // is refused.
    for (const QString &file : files) {
        if (folders.contains(file))
            return unsafe(QStringLiteral("%1 is both a file and a folder").arg(file));
    }
    return {};
}

// Fills entries and totalSize from the archive's list, in its order, and fails on the first bad
// entry. totalSize is the sum of declared sizes; the bound and space checks use it before anything
// is written.
platform::Error readEntries(QVZipArchive &archive, std::vector<Entry> &entries, quint64 &totalSize) {
    std::vector<QVZipArchive::Entry> stored;
    QString reason;
    if (!archive.entries(&stored, &reason))
        return damaged(reason);
    if (stored.empty())
        return damaged(QStringLiteral("the archive holds nothing"));
    totalSize = 0;
    for (const QVZipArchive::Entry &item : stored) {
        const QByteArray &bytes = item.name;
        // The limits are checked on the raw bytes before decoding, so an oversized name costs no
        // conversion.
        if (size_t(bytes.size()) > kMaxNameBytes || bytes.count('/') > kMaxNameDepth)
            return unsafe(QStringLiteral("entry %1 has a name too long or too deep").arg(item.index));
        const QString name = QString::fromUtf8(bytes);
        const QString path = QVPackageUnpacker::entryPath(bytes);
        if (path.isEmpty())
            return unsafe(QStringLiteral("entry path %1").arg(name));
        if (item.encrypted)
            return damaged(QStringLiteral("entry %1 is encrypted").arg(name));
        if (item.hasUnixMode) {
            // A type of 0 means the archive gave permission bits but no file type, and it is
            // accepted like a plain file.
            const mode_t type = item.unixMode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return unsafe(QStringLiteral("entry %1 is a link or special file").arg(name));
        }
        // Whether an entry is a folder comes from the trailing '/' in the stored name, which
        // entryPath strips from path.
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        // Unsigned wrap-around: if adding the size makes the sum smaller, it overflowed 64 bits.
        if (totalSize + item.size < totalSize)
            return damaged(QStringLiteral("sizes overflow"));
        totalSize += item.size;
        entries.push_back({item.index, path, isFolder, item.size});
    }
    return checkNames(entries);
}

// Non-translation types need only one file anywhere. A translation with code "de" may hold only
// "de-en/..." and "en-de/...". Each of those two folders needs en.spm.model, de.spm.model and at
// least one other file, which counts as its model.
platform::Error checkLayout(const std::vector<Entry> &entries, const QString &type, const QString &code) {
    if (type != QLatin1String(QVPackageFolders::kTranslationType)) {
        for (const Entry &entry : entries) {
            if (!entry.isFolder)
                return {};
        }
        return wrongLayout(QStringLiteral("no file in the archive"));
    }
    // The code must be a single safe path part, because it is joined into folder and file names
    // below.
    if (code.isEmpty() || safePath(code) != code || code.contains(QLatin1Char('/')))
        return wrongLayout(QStringLiteral("no language code"));
    const QString toEnglish = code + QStringLiteral("-en");
    const QString fromEnglish = QStringLiteral("en-") + code;
    const QString englishTokenizer = QStringLiteral("en.spm.model");
    const QString languageTokenizer = code + QStringLiteral(".spm.model");
    QSet<QString> files;
    QSet<QString> modelFolders;
    for (const Entry &entry : entries) {
        const QString top = entry.path.section(QLatin1Char('/'), 0, 0);
        if (top != toEnglish && top != fromEnglish)
            return wrongLayout(QStringLiteral("unexpected item %1").arg(top));
        if (entry.isFolder)
            continue;
        // A file named exactly "de-en" would take the folder's place.
        if (entry.path == top)
            return wrongLayout(QStringLiteral("%1 is not a folder").arg(top));
        files.insert(entry.path);
        const QString inner = entry.path.mid(top.size() + 1);
        // Any file other than the two tokenizers marks its folder as having a model, whatever its
        // name or depth.
        if (inner != englishTokenizer && inner != languageTokenizer)
            modelFolders.insert(top);
    }
    for (const QString &folder : {toEnglish, fromEnglish}) {
        if (!files.contains(folder + QLatin1Char('/') + englishTokenizer) ||
            !files.contains(folder + QLatin1Char('/') + languageTokenizer) || !modelFolders.contains(folder))
            return wrongLayout(QStringLiteral("%1 is incomplete").arg(folder));
    }
    return {};
}

// Creates the folder and any missing above it, closed to others.
bool makeFolder(const QString &path) {
    // The result of ensurePrivate is checked as a folder, so a path that exists as a file counts
    // as a failure.
    return QFileInfo(platform::AppPaths::ensurePrivate(path)).isDir();
}

// Writes one entry below root, adding what it writes to `total` and stopping once that passes `bound`.
platform::Error extract(QVZipArchive &archive, const Entry &entry, const QString &root, qint64 bound,
                        qint64 &total) {
    // entry.path has passed safePath, so target stays below root.
    const QString target = QDir(root).filePath(entry.path);
    if (entry.isFolder) {
        if (!makeFolder(target))
            return writeFailed(root, QStringLiteral("cannot create %1").arg(entry.path));
        return {};
    }
    if (!makeFolder(QFileInfo(target).absolutePath()))
        return writeFailed(root, QStringLiteral("cannot create the folder of %1").arg(entry.path));
    QFile out(target);
    // NewOnly refuses an existing file. checkNames has already ruled out duplicate names, so an
    // existing target is reported as an unsafe repeat rather than a write failure.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QFileInfo::exists(target) ? unsafe(QStringLiteral("%1 appears twice").arg(entry.path))
                                         : writeFailed(root, out.errorString());
    QString reason;
    if (!archive.openEntry(entry.index, &reason))
        return damaged(QStringLiteral("%1: %2").arg(entry.path, reason));
    std::vector<char> buffer(1 << 16);
    quint64 written = 0;
    for (;;) {
        // Reads in 64 KiB blocks: a negative count is a read error, and zero is the end of the
        // entry.
        const qint64 read = archive.read(buffer.data(), qint64(buffer.size()), &reason);
        if (read < 0)
            return damaged(QStringLiteral("%1: %2").arg(entry.path, reason));
        if (read == 0)
            break;
        written += quint64(read);
        // Stops as soon as the data passes its declared size, so an entry that misstates its size
        // cannot keep writing until the bound.
        if (written > entry.size)
            return damaged(QStringLiteral("%1 is larger than it says").arg(entry.path));
        // total spans every entry of the unpack, so the bound caps the whole package, not each
        // file.
        total += read;
        if (total > bound)
            return tooLarge(bound);
        if (out.write(buffer.data(), read) != read)
            return writeFailed(root, out.errorString());
    }
    // Example: an entry declaring 1000 bytes that yields 900 fails here, after the 900 are
    // written.
    if (written != entry.size)
        return damaged(QStringLiteral("%1 is shorter than it says").arg(entry.path));
    // closeEntry reports the entry's checksum result, which is known only once all its data has
    // been read.
    if (!archive.closeEntry(&reason))
        return damaged(QStringLiteral("%1 fails its checksum").arg(entry.path));
    // The flush and the error check after close catch writes that the file system buffered but
    // failed to complete.
    if (!out.flush())
        return writeFailed(root, out.errorString());
    out.close();
    if (out.error() != QFileDevice::NoError)
        return writeFailed(root, out.errorString());
    return {};
}

// A real folder of this user: not a link, not someone else's.
bool isOwnFolder(const QString &path) {
    // lstat does not follow a link, so a link to a folder fails S_ISDIR; the owner is compared
    // with the effective user.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

bool exists(const QString &path) {
    const QFileInfo info(path);
    // A dangling link reports exists() as false, so isSymLink makes it count as taken.
    return info.exists() || info.isSymLink();
}

bool isDirectionName(const QString &name) {
    // Matches "en-xx" and "xx-en", the two direction folder names.
    return name.startsWith(QLatin1String("en-")) || name.endsWith(QLatin1String("-en"));
}

// Leftovers of an unpack that was killed. Nothing live is in a stage of this program: an
// unfinished package, or items already replaced. An earlier version moved the installed
// translation folders into the stage's "old" before placing the new ones: those go back.
// Anything else under the name (a link planted there, above all) is removed itself, never followed.
void removeStaleStages(const QString &parent, const QString &translations) {
    // Hidden and System are included so that dot-prefixed stage names, and broken links with those
    // names, are listed.
    const QStringList stale =
        QDir(parent).entryList({kStagePrefix + QLatin1Char('*')},
                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : stale) {
        const QString path = QDir(parent).filePath(name);
        // Anything that is not a real folder of this user is removed as an entry; QFile::remove
        // deletes a link, not its target.
        if (!isOwnFolder(path)) {
            QFile::remove(path);
            continue;
        }
        const QString old = QDir(path).filePath(QStringLiteral("old"));
        // Restoring is tried only for translation unpacks, and only from a real "old" folder.
        const QStringList kept = !translations.isEmpty() && isOwnFolder(old)
                                     ? QDir(old).entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                     : QStringList();
        for (const QString &item : kept) {
            const QString target = QDir(translations).filePath(item);
            // An item goes back only under a direction name, and only over nothing or over a real
            // folder of this user, never onto a link.
            if (isDirectionName(item) && (!exists(target) || isOwnFolder(target)))
                QVTranslationSlots::exchange(QDir(old).filePath(item), target);
        }
        // Whatever is left, including anything the restore did not take, is removed with the
        // stage.
        QDir(path).removeRecursively();
    }
}

// Puts each staged item in its place in one rename; what it replaces waits in `replaced` until
// all are placed, and on a failure everything placed is taken back.
platform::Error place(const QString &staged, const QString &replaced, const QString &destination,
                      QStringList *placed) {
    // The items are the top-level names under staged; each one is moved on its own.
    const QStringList items =
        QDir(staged).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    struct Moved {
        QString item;
        QString earlier; // where the item it replaced is now; empty when it replaced none
    };
    QList<Moved> moved;
    // Walks what was moved, in order. A replaced item is swapped back from where it now waits; a
    // new item that replaced nothing is renamed back into staged.
    auto rollBack = [&] {
        for (const Moved &done : moved) {
            const QString target = QDir(destination).filePath(done.item);
            if (!done.earlier.isEmpty())
                QVTranslationSlots::exchange(done.earlier, target);
            else
                QDir().rename(target, QDir(staged).filePath(done.item));
        }
    };
    QStringList names;
    for (const QString &item : items) {
        const QString source = QDir(staged).filePath(item);
        // Checked before the exchange, because afterwards the destination name holds the new item
        // either way.
        const bool hadOne = exists(QDir(destination).filePath(item));
        if (!QVTranslationSlots::exchange(source, QDir(destination).filePath(item))) {
            rollBack();
            return writeFailed(destination, QStringLiteral("cannot move %1 into place").arg(item));
        }
        // After the exchange, source holds the item that was replaced. It is then moved aside into
        // replaced, and the record is updated only if that rename succeeds.
        moved.append({item, hadOne ? source : QString()});
        names.append(item);
        if (hadOne && QDir().rename(source, QDir(replaced).filePath(item)))
            moved.last().earlier = QDir(replaced).filePath(item);
        stepDone("placed");
    }
    // placed is set only when every item went in; on failure it is left untouched.
    if (placed)
        *placed = names;
    return {};
}

QString stageTemplate(const QString &parent) {
    // QTemporaryDir replaces the trailing XXXXXX with random characters, which gives each stage a
    // unique name under kStagePrefix.
    return QDir(parent).filePath(kStagePrefix + QStringLiteral("XXXXXX"));
}

} // namespace

// Example: 100 MiB expected gives 200 MiB plus 16 MiB of slack, 216 MiB. The middle test keeps
// expectedBytes * 2 + kBoundSlack from overflowing qint64 and returns its maximum instead.
qint64 QVPackageUnpacker::sizeBound(qint64 expectedBytes) {
    if (expectedBytes <= 0)
        return kUnknownSizeBound;
    if (expectedBytes > (std::numeric_limits<qint64>::max() - kBoundSlack) / 2)
        return std::numeric_limits<qint64>::max();
    return expectedBytes * 2 + kBoundSlack;
}

// Applies the same byte and depth limits as readEntries before decoding, then safePath; an empty
// result means the name is refused.
QString QVPackageUnpacker::entryPath(const QByteArray &name) {
    if (size_t(name.size()) > kMaxNameBytes || name.count('/') > kMaxNameDepth)
        return {};
    return safePath(QString::fromUtf8(name));
}

void QVPackageUnpacker::setFreeSpaceFunction(FreeSpace function) {
    freeSpaceFunction() = std::move(function);
}

void QVPackageUnpacker::setStepHook(StepHook hook) {
    stepHook() = std::move(hook);
}

// Runs only when the packs folder is a real folder of this user and no other unpack holds the
// lock; it never waits for the lock.
void QVPackageUnpacker::finishInterrupted() {
    const QString parent = QVPackageFolders::languagePacksFolder();
    if (!isOwnFolder(parent))
        return;
    const InstallLock lock(parent, false);
    if (!lock.isHeld())
        return;
    const QString translations =
        QVPackageFolders::folderForType(QString::fromLatin1(QVPackageFolders::kTranslationType));
    // Stale stages are cleared before the translations folder is checked, so they go even when
    // that folder is missing.
    removeStaleStages(parent, translations);
    if (!isOwnFolder(translations))
        return;
    // An earlier version made them open to others.
    makeFolder(parent);
    makeFolder(translations);
    // The scratch folder has the stage prefix, so if the process is killed a later
    // removeStaleStages clears it; otherwise QTemporaryDir removes it on return.
    QTemporaryDir scratch(stageTemplate(parent));
    if (scratch.isValid() && isOwnFolder(scratch.path()))
        QVTranslationSlots::finishInterrupted(translations, scratch.path());
}

// Everything that can be decided from the archive's list is checked before any folder is made, so
// a refused package writes nothing. Any error return before keep is set removes the destination
// folders this call created, and QTemporaryDir removes the stage on every return.
platform::Error QVPackageUnpacker::unpack(const Request &request, QStringList *placed) {
    QString reason;
    if (!QVZipArchive::loadModule(&reason))
        return unpackError(MissingModule, "_loc_err_unzip_module", reason);
    const std::unique_ptr<QVZipArchive> archive = QVZipArchive::open(request.archivePath, &reason);
    if (!archive)
        return damaged(reason);
    std::vector<Entry> entries;
    quint64 totalSize = 0;
    if (platform::Error error = readEntries(*archive, entries, totalSize))
        return error;
    if (platform::Error error = checkLayout(entries, request.type, request.languageCode))
        return error;
    const qint64 bound = sizeBound(request.expectedBytes);
    // Declared sizes are checked here; extract checks the bytes actually written against the same
    // bound.
    if (totalSize > quint64(bound))
        return tooLarge(bound);

    // Folders made for a package that is not installed in the end are taken away again.
    struct MadeFolders {
        QStringList made; // deepest first
        bool keep = false;
        ~MadeFolders() {
            for (const QString &folder : std::as_const(made)) {
                if (!keep)
                    ::rmdir(QFile::encodeName(folder).constData()); // only when empty
            }
        }
    } madeFolders;
    // Walks up from the destination to its first existing ancestor, recording every missing folder
    // deepest first; the root ends the walk because its parent is itself.
    for (QString at = QDir::cleanPath(request.destination); !exists(at) && at != QFileInfo(at).path();
         at = QFileInfo(at).path())
        madeFolders.made.append(at);
    if (!makeFolder(request.destination))
        return writeFailed(request.destination, QStringLiteral("cannot create the package folder"));
    const QString parent = QFileInfo(QDir::cleanPath(request.destination)).absolutePath();
    // The declared total plus kSpareBytes must fit on the parent's disk, where the stage is made.
    if (freeSpace(parent) < qint64(totalSize) + kSpareBytes)
        return unpackError(NotEnoughSpace, "_loc_err_package_disk_full",
                           QStringLiteral("%1 bytes needed").arg(totalSize));

    // Waits for any other unpack, so stale-stage cleanup, staging and placing all happen under the
    // lock.
    const InstallLock lock(parent, true);
    const bool isTranslation = request.type == QLatin1String(QVPackageFolders::kTranslationType);
    // Only translation unpacks pass the destination, so only they restore direction folders from a
    // stale stage's "old".
    removeStaleStages(parent, isTranslation ? request.destination : QString());
    QTemporaryDir dir(stageTemplate(parent));
    if (!dir.isValid())
        return writeFailed(parent, dir.errorString());
    if (!isOwnFolder(dir.path())) {
        dir.setAutoRemove(false); // whatever took its place is not ours to empty
        return writeFailed(parent, QStringLiteral("the staging folder was replaced"));
    }
    if (isTranslation)
        QVTranslationSlots::finishInterrupted(request.destination, dir.path());
    const QString staged = dir.filePath(QStringLiteral("new"));
    const QString replaced = dir.filePath(QStringLiteral("replaced"));
    if (!makeFolder(staged) || !makeFolder(replaced))
        return writeFailed(parent, QStringLiteral("cannot create the staging folder"));
    qint64 written = 0;
    for (const Entry &entry : entries) {
        if (platform::Error error = extract(*archive, entry, staged, bound, written))
            return error;
    }
    stepDone("staged");
    // From here on the destination folders stay, even if placing fails.
    madeFolders.keep = true;
    if (!isTranslation)
        return place(staged, replaced, request.destination, placed);
    // QVTranslationSlots places both direction folders and is given the step hook, so tests can
    // stop it between its steps.
    if (!QVTranslationSlots::install(request.destination, request.languageCode, staged, dir.path(),
                                     stepHook(), &reason))
        return writeFailed(request.destination, reason);
    if (placed)
        *placed = QStringList{request.languageCode + QStringLiteral("-en"),
                              QStringLiteral("en-") + request.languageCode};
    return {};
}
