/*
 * Opens, serves and repairs the SQLite-backed object store. open() makes the path absolute and,
 * under a shared lock on the folder, clears leftover salvage copies and looks for damage left by
 * an earlier run: a check marker whose integrity check fails, or a WAL that SQLite would not read.
 * A damaged file is copied into a fresh one under an exclusive lock, and the connections are then
 * opened, with at most one salvage per open when SQLite reports damage. write() runs a block in
 * one BEGIN IMMEDIATE transaction on the writer connection, lets nested calls from the same thread
 * join it, and either commits and posts the collected changes or rolls back and hands the write's
 * bookkeeping back to the core. A default store and a reporter live in mutex-guarded globals;
 * salvage notes are kept in a table that pendingSalvageReports() reads and
 * acknowledgeSalvageReports() drops.
 */
#include "platform/store/ObjectStore.h"

#include "platform/AppPaths.h"
#include "platform/MainQueue.h"
#include "platform/store/StoreError.h"
#include "platform/store/Transaction.h"
#include "platform/store/detail/Salvage.h"
#include "platform/store/detail/StoreCore.h"
#include "platform/store/detail/WalFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// defaultStore() opens the store lazily from this configuration. setDefaultConfiguration()
// replaces the configuration and drops the open store, so the next call reopens it. All four are
// touched only under g_defaultMutex.
std::mutex g_defaultMutex;
StoreConfiguration g_defaultConfiguration;
bool g_defaultConfigured = false;
ObjectStore g_defaultStore;

// report() copies the reporter under this mutex and calls the copy after releasing it, so a
// reporter that itself reports or calls setReporter does not deadlock.
std::mutex g_reporterMutex;
ObjectStore::Reporter g_reporter;

using detail::storeError;

// Reads errno when it is called, so it must run right after the failing system call, before
// anything else can change errno.
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Renames the file with its journal files; false (and why) when the file
// itself could not be moved. Nothing is copied: a failed rename moves nothing.
bool renameWithJournal(const QString &from, const QString &to, QString *why) {
    // A failed rename of the main file leaves everything where it was, which is what lets
    // salvageFile undo a half-done swap.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *why = errnoText();
        return false;
    }
    // The journal files follow only after the main file has moved. Their rename results are not
    // checked, so a missing -wal or -shm never makes the move fail.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = from + QLatin1String(suffix);
        if (QFile::exists(side))
            ::rename(QFile::encodeName(side).constData(),
                     QFile::encodeName(to + QLatin1String(suffix)).constData());
    }
    return true;
}

// Removes the file and each journal SQLite may keep beside it; a name that does not exist is
// simply not removed.
void removeWithJournal(const QString &path) {
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Which file a path names: a salvage replaces it with another.
struct FileIdentity {
    // A path that cannot be stat'ed gets these defaults, so two such paths compare equal.
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &o) const { return device == o.device && inode == o.inode; }
};

// The identity of the file the path names right now. A rename that puts another file at the path
// changes the inode, and that is how salvageFile sees that another launch has already replaced the
// file.
FileIdentity identityOf(const QString &path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

// Held exclusively while a file is salvaged and shared while it is opened:
// two launches finding the same damaged file salvage it once, and none opens
// it while it is being replaced. It is taken on the folder, which leaves no
// file of its own behind.
class SalvageLock {
public:
    // Blocking form: it waits as long as it takes and retries when a signal interrupts flock. When
    // the folder cannot be opened, m_fd stays negative, no lock is held and the caller goes on
    // without one.
    SalvageLock(const QString &path, bool exclusive)
        : m_fd(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd >= 0) {
            while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    // Shared, waited for so long: a salvage of another launch can take long.
    SalvageLock(const QString &path, int waitMs)
        : m_fd(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Polls with LOCK_NB every 5 ms until the deadline. With waitMs 500 that is about a
        // hundred tries before inUse is thrown. Any flock error other than EWOULDBLOCK throws at
        // once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || detail::StoreCore::msLeft(deadline) == 0)
                throw detail::StoreCore::inUse(path, QStringLiteral("another launch is repairing it"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // flock locks belong to the open descriptor, so each SalvageLock holds its own lock and a
    // second lock in the same process can conflict with the first.
    ~SalvageLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    SalvageLock(const SalvageLock &) = delete;
    SalvageLock &operator=(const SalvageLock &) = delete;

private:
    int m_fd;
};

// UTC with milliseconds, so two files set aside within one second still get different names, and
// the names sort by time.
QString asideStamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// Copies what can be read from the damaged file at `path` into a fresh file,
// moves the damaged one aside and puts the fresh one in its place. Returns
// false, having done nothing, when the file is no longer the one found damaged
// (another launch salvaged it meanwhile). Throws StoreError (OpenFailed) when
// the files cannot be moved; the damaged file is then left where it was.
bool salvageFile(detail::StoreCore &core, const QString &reason, const FileIdentity &damagedFile) {
    const QString path = core.path;
    // Closes this process's own handles first, so none of them keeps the damaged file or its WAL
    // open while it is copied and renamed.
    core.closeConnections();
    const SalvageLock lock(path, true);
    // Checked only after the exclusive lock is held. If another launch salvaged while this one
    // waited, the path now names the fresh file, and the function returns false without touching
    // it.
    if (!(identityOf(path) == damagedFile))
        return false;
    const QString movedTo = path + QStringLiteral(".damaged-") + asideStamp();
    const QString fresh = path + QStringLiteral(".salvage");
    // A .salvage left by an interrupted run would otherwise serve as the target and mix with this
    // copy.
    removeWithJournal(fresh);
    detail::SalvageOutcome outcome;
    try {
        // Copies the readable rows into fresh. The outcome counts kept and lost objects and lists
        // the classes that were unreadable or uncounted.
        outcome = detail::salvage(core, path, fresh, movedTo);
    } catch (const StoreError &e) {
        removeWithJournal(fresh);
        throw StoreError(
            QStringLiteral("The object store %1 is damaged (%2) and nothing could be saved from it: %3")
                .arg(path, reason, e.message()),
            -ObjectStore::OpenFailed);
    }
    QString why;
    // The damaged file moves aside before the fresh one moves in, so the two never share a name.
    // If the first move fails, the fresh copy is discarded and the damaged file stays in place.
    if (!renameWithJournal(path, movedTo, &why)) {
        removeWithJournal(fresh);
        throw StoreError(
            QStringLiteral("The object store %1 is damaged (%2) and could not be moved aside: %3")
                .arg(path, reason, why),
            -ObjectStore::OpenFailed);
    }
    // If the fresh copy cannot take the path, the damaged file is renamed back, so a store still
    // sits at its path.
    if (!renameWithJournal(fresh, path, &why)) {
        renameWithJournal(movedTo, path, &why);
        throw StoreError(QStringLiteral("The object store %1 is damaged (%2) and its salvaged copy could not "
                                        "take its place: %3")
                             .arg(path, reason, why),
                         -ObjectStore::OpenFailed);
    }
    // The marker asked for an integrity check at the next open; the fresh file needs none.
    QFile::remove(detail::StoreCore::checkMarkerPath(path));
    Error damaged = storeError(ObjectStore::DamagedFile, reason);
    damaged.setUserInfoValue(QStringLiteral("path"), path);
    damaged.setUserInfoValue(QStringLiteral("movedTo"), movedTo);
    // A class read not at all lost what it held, however many that was.
    QString lost = QString::number(outcome.lost);
    // Example: 10 lost with the class Note unreadable gives "at least 10". 0 lost with an
    // unreadable class gives "an unknown number". 10 lost with only an uncounted class gives "10
    // or more".
    if (!outcome.unreadable.isEmpty())
        lost = outcome.lost > 0 ? QStringLiteral("at least %1").arg(outcome.lost)
                                : QStringLiteral("an unknown number");
    else if (!outcome.uncounted.isEmpty())
        lost += QStringLiteral(" or more");
    damaged.setUserInfoValue(QStringLiteral("kept"), outcome.kept);
    damaged.setUserInfoValue(QStringLiteral("lost"), lost); // one count, as the line says it
    damaged.setUserInfoValue(QStringLiteral("unreadable"), outcome.unreadable);
    damaged.setUserInfoValue(QStringLiteral("uncounted"), outcome.uncounted);
    detail::report(damaged,
                   QStringLiteral("Damaged object store moved aside to %1; %2 objects kept, %3 lost%4")
                       .arg(movedTo)
                       .arg(outcome.kept)
                       .arg(lost, outcome.unreadable.isEmpty()
                                      ? QString()
                                      : QStringLiteral(" (nothing of %1 could be read)")
                                            .arg(outcome.unreadable.join(QStringLiteral(", ")))));
    return true;
}

// A WAL holding commits SQLite will not read: the store with its WAL is copied aside as it is,
// beside the damaged copies, before SQLite opens it (and later writes over those frames). The copy's
// name, or nothing when the WAL reads whole or a connection has it open.
QString keepDamagedWal(const QString &path, QString *why) {
    // Nothing is done when there is no WAL or a connection has it open.
    const QString wal = path + QStringLiteral("-wal");
    if (!QFile::exists(wal) || detail::walInUse(path))
        return {};
    const detail::WalReading reading = detail::readWal(wal);
    if (!reading.damaged)
        return {};
    *why = reading.why;
    // The copy uses the same .damaged-<stamp> form as a salvaged file, next to the store.
    const QString aside = path + QStringLiteral(".damaged-") + asideStamp();
    // The store and its WAL are copied as a pair, so they can later be opened together as they
    // were found. A failed copy removes what was copied and adds the reason to why.
    if (!QFile::copy(path, aside) || !QFile::copy(wal, aside + QStringLiteral("-wal"))) {
        *why += QStringLiteral("; it could not be copied aside");
        removeWithJournal(aside);
    }
    return aside;
}

// Told as a repair is (pendingSalvageReports()), once: the WAL is folded in and emptied at once,
// so the next open does not find it again. How many objects went with it is not known.
void noteDamagedWal(detail::StoreCore &core, const QString &movedTo, const QString &why) {
    // kept sums the rows of every registered class, counted after SQLite has opened the store with
    // whatever of the WAL it accepted.
    qint64 kept = 0;
    try {
        std::lock_guard<std::mutex> lock(core.writerMutex);
        sqlite::Database &db = core.writer->db;
        for (const QString &name : std::as_const(core.classOrder)) {
            sqlite::Statement count(
                db.handle(), QStringLiteral("SELECT count(*) FROM %1").arg(sqlite::quoted(name)).toUtf8());
            kept += count.step() ? count.columnInt(0) : 0;
        }
        // BEGIN IMMEDIATE takes the write lock up front, so creating the table and inserting the
        // note commit together.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (movedTo TEXT, kept INTEGER, lost INTEGER, "
                               "unreadable TEXT, classes TEXT, at INTEGER)")
                    .arg(sqlite::quoted(QString::fromLatin1(detail::kSalvageTable))));
        // lost is written as NULL, which pendingSalvageReports() reads as an uncounted loss.
        // unreadable is empty and classes is an empty JSON object.
        sqlite::Statement &note =
            db.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, NULL, '', '{}', ?)")
                           .arg(sqlite::quoted(QString::fromLatin1(detail::kSalvageTable))));
        note.bind(1, movedTo).bind(2, kept).bind(3, QDateTime::currentMSecsSinceEpoch());
        note.run();
        db.exec(QStringLiteral("COMMIT"));
    } catch (const StoreError &e) {
        // A failed note is rolled back and reported but does not stop the open. The checkpoint and
        // the report below still run.
        detail::StoreCore::rollBack(*core.writer);
        detail::report(storeError(ObjectStore::WriteFailed, e.message()),
                       QStringLiteral("Object store: the damaged WAL could not be noted"));
    }
    // The checkpoint folds the WAL into the store and empties it, so a later open does not find
    // the damaged WAL and copy it again.
    core.checkpointNow();
    Error damaged = storeError(ObjectStore::DamagedFile, why);
    damaged.setUserInfoValue(QStringLiteral("path"), core.path);
    damaged.setUserInfoValue(QStringLiteral("movedTo"), movedTo);
    damaged.setUserInfoValue(QStringLiteral("kept"), kept);
    damaged.setUserInfoValue(QStringLiteral("lost"), QStringLiteral("an unknown number"));
    detail::report(damaged,
                   QStringLiteral("Damaged WAL of the object store (%1), copied aside to %2; %3 objects "
                                  "kept, an unknown number lost")
                       .arg(why, movedTo)
                       .arg(kept));
}

} // namespace

namespace detail {

// Without a reporter, the message and the error's localized description go to qWarning.
void report(const Error &error, const QString &message) {
    ObjectStore::Reporter reporter;
    {
        std::lock_guard<std::mutex> lock(g_reporterMutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(error, message);
    else
        qWarning().noquote() << message << error.localizedDescription();
}

} // namespace detail

// How long an open waits for another program that holds the file: on the interface thread a
// moment (nothing on the screen answers meanwhile), elsewhere as long as a write would.
constexpr int kInterfaceThreadOpenWaitMs = 500;

ObjectStore ObjectStore::open(const StoreConfiguration &configuration, Error *error) {
    // On the main thread an open waits 500 ms for the file; on any other thread it waits as long
    // as the database busy timeout.
    const int waitMs = isMainThread() ? kInterfaceThreadOpenWaitMs : sqlite::Database::kBusyTimeoutMs;
    QString path = configuration.path;
    if (path.isEmpty())
        path = QDir(AppPaths::state()).filePath(QStringLiteral("default.sqlite"));
    // The absolute path is the key for the check marker, the lock's folder and the aside names, so
    // two spellings of one file must agree.
    path = QFileInfo(path).absoluteFilePath(); // one name per file, for the marks kept by file
    // The history is the user's text: the program's own folder is closed to others.
    if (QFileInfo(path).absolutePath() == QFileInfo(AppPaths::state()).absoluteFilePath())
        AppPaths::ensurePrivate(AppPaths::state());
    else
        QDir().mkpath(QFileInfo(path).absolutePath());

    auto core = std::make_shared<detail::StoreCore>();
    core->path = path;
    core->schemaVersion = configuration.schemaVersion;
    // Damage met while opening is salvaged right here, not left for the next launch.
    core->damageNoted = true;
    // Closes whatever the core has opened, fills *error when one was given, reports the failure
    // and returns a null store.
    const auto fail = [&](int code, const QString &message) {
        core->closeConnections();
        const Error failure = storeError(code, message);
        if (error)
            *error = failure;
        detail::report(failure, QStringLiteral("Object store not opened"));
        return ObjectStore();
    };
    // Invalid class definitions end the open before any file is touched. Only *error is filled;
    // nothing is reported.
    try {
        core->setClasses(configuration.classes);
    } catch (const StoreError &e) {
        if (error)
            *error = storeError(OpenFailed, e.message());
        return {};
    }

    // Damage met while the file was in use is checked now, before anything reads it.
    bool salvaged = false;
    FileIdentity opened;
    QString walAside, walDamage;
    try {
        QString damage;
        {
            // Waits up to waitMs for a salvage by another launch, then throws inUse, which fail()
            // receives as a store code.
            const SalvageLock shared(path, waitMs);
            // Nobody salvages while the lock is shared: copies found now were left by a
            // salvage that was cut short, and each is as large as the store.
            removeWithJournal(path + QStringLiteral(".salvage"));
            removeWithJournal(path + QStringLiteral(".salvage-probe"));
            // The identity is taken under the lock, so the salvage below acts only if no other
            // launch has replaced the file in between.
            opened = identityOf(path);
            QString verdict;
            // The marker asks for a check. A sound file has the marker removed; a failed check
            // becomes the reason to salvage.
            if (QFile::exists(detail::StoreCore::checkMarkerPath(path))) {
                if (detail::fileIsSound(path, &verdict))
                    QFile::remove(detail::StoreCore::checkMarkerPath(path));
                else
                    damage = QStringLiteral("Integrity check failed: %1").arg(verdict);
            }
            // The WAL is examined only when the file is not about to be salvaged anyway.
            if (damage.isEmpty())
                walAside = keepDamagedWal(path, &walDamage);
        }
        // The salvage runs after the shared lock is released. It takes the exclusive lock on the
        // same folder and would otherwise wait on this process's own shared lock.
        if (!damage.isEmpty()) {
            // The result is ignored: false means another launch already put a fresh file in place,
            // and that file is opened as usual.
            salvageFile(*core, damage, opened);
            salvaged = true;
        }
    } catch (const StoreError &e) {
        // Store errors carry the ObjectStore code as a negative SQLite code; negating it gives the
        // code back.
        return fail(static_cast<int>(-e.sqliteCode()), e.message());
    }

    // Runs at most twice: the first damage reported by SQLite leads to a salvage and one more
    // pass, and once salvaged, any further failure ends the open.
    for (;;) {
        try {
            const SalvageLock shared(path, waitMs);
            // Taken again on each pass, because after a salvage the path names the fresh file.
            opened = identityOf(path);
            core->openFile(configuration, waitMs);
            core->damageNoted = false;
            // When this loop salvaged the file, the salvage's own report stands and the WAL copy
            // is not noted separately.
            if (!walAside.isEmpty() && !salvaged)
                noteDamagedWal(*core, walAside, walDamage);
            return ObjectStore(core);
        } catch (const StoreError &e) {
            core->closeConnections();
            // Negative codes are the store's own errors, such as inUse or a failed salvage, passed
            // on as they are.
            if (e.sqliteCode() < 0)
                return fail(static_cast<int>(-e.sqliteCode()), e.message());
            // A file SQLite may write, in a folder where it may not make its WAL files beside it.
            if (e.sqliteCode() == SQLITE_READONLY)
                return fail(ReadOnly,
                            QStringLiteral("The object store %1 is read-only: it cannot keep anything (%2)")
                                .arg(path, e.message()));
            // Once salvaged, or for a failure that is not damage, no further repair is tried.
            if (salvaged || !sqlite::isDamage(e.sqliteCode()))
                return fail(OpenFailed, e.message());
            try {
                // Salvaged here, or by another launch meanwhile: either way it is opened once more.
                salvageFile(*core, e.message(), opened);
                salvaged = true;
            } catch (const StoreError &s) {
                return fail(static_cast<int>(-s.sqliteCode()), s.message());
            }
        }
    }
}

// Drops the open store, so the next defaultStore() opens it with the new configuration. Copies
// already handed out keep their own reference to the old core.
void ObjectStore::setDefaultConfiguration(const StoreConfiguration &configuration) {
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    g_defaultConfiguration = configuration;
    g_defaultConfigured = true;
    g_defaultStore = ObjectStore();
}

// The open happens under g_defaultMutex, so concurrent callers wait for a single open. A failed
// open leaves the store null, and the next call tries again.
ObjectStore ObjectStore::defaultStore(Error *error) {
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    if (g_defaultStore.isNull()) {
        if (!g_defaultConfigured) {
            if (error)
                *error = storeError(OpenFailed, QStringLiteral("The default object store is not configured"));
            return {};
        }
        g_defaultStore = open(g_defaultConfiguration, error);
    }
    return g_defaultStore;
}

void ObjectStore::resetDefaultStore() {
    std::lock_guard<std::mutex> lock(g_defaultMutex);
    g_defaultStore = ObjectStore();
}

void ObjectStore::setReporter(Reporter reporter) {
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    g_reporter = std::move(reporter);
}

QString ObjectStore::path() const {
    return m_core ? m_core->path : QString();
}

quint64 ObjectStore::schemaVersion() const {
    return m_core ? m_core->schemaVersion : 0;
}

const ObjectSchema *ObjectStore::schemaFor(const QString &className) const {
    if (!m_core)
        return nullptr;
    auto p = m_core->schemaPtr(className);
    return p.get();
}

// Classes come in registration order (classOrder), not in the map's key order.
QList<ObjectSchema> ObjectStore::schema() const {
    QList<ObjectSchema> out;
    if (m_core) {
        for (const QString &name : m_core->classOrder)
            out.append(*m_core->classes.value(name));
    }
    return out;
}

Results ObjectStore::objects(const QString &className) const {
    if (!m_core)
        return {};
    return m_core->makeResults(className);
}

// The key is first coerced to the primary key's type. An unknown class, a class without a primary
// key, or a key that is null, invalid or cannot be coerced gives an invalid Object without
// touching the database.
Object ObjectStore::objectForPrimaryKey(const QString &className, const QVariant &key) const {
    const ObjectSchema *schema = schemaFor(className);
    const Property *pk = schema ? schema->primaryKeyProperty() : nullptr;
    QVariant coerced;
    if (!pk || !coerceValue(*pk, key, coerced) || !coerced.isValid() || coerced.isNull())
        return {};
    try {
        detail::Connection &c = m_core->connection();
        // The SELECT text is built once and cached on the connection per schema. reset() after the
        // step frees the statement for the next lookup.
        sqlite::Statement &st = c.cached(schema, nullptr, detail::Connection::FindByKey, [&] {
            return QStringLiteral("SELECT _id FROM %1 WHERE %2 = ?")
                .arg(sqlite::quoted(className), sqlite::quoted(pk->name));
        });
        st.bind(1, detail::toSql(*pk, coerced));
        // An _id of 0 is taken as no match.
        const qint64 id = st.step() ? st.columnInt(0) : 0;
        st.reset();
        return id ? m_core->makeObject(className, id) : Object();
    } catch (const StoreError &e) {
        detail::report(storeError(WriteFailed, e.message()), QStringLiteral("Object store read failed"));
        return {};
    }
}

ObjectStore::Version ObjectStore::version() const {
    if (!m_core)
        return {};
    const detail::ReadStamp stamp = m_core->stamp(m_core->connection());
    return {m_core->serial, stamp.commits, stamp.localWrites, stamp.outside};
}

bool ObjectStore::isInWriteTransaction() const {
    // True only on the thread running write(). writerThread is set after BEGIN and cleared before
    // the writer lock is released.
    return m_core && m_core->writerThread.load() == std::this_thread::get_id();
}

Error ObjectStore::write(const std::function<void(Transaction &tx)> &block) const {
    if (!m_core)
        return storeError(WriteFailed, QStringLiteral("The object store is not open"));
    detail::StoreCore &core = *m_core;
    Error failure;
    // Every exception from the block becomes a WriteFailed error, so nothing unwinds past the open
    // transaction.
    const auto run = [&](Transaction &tx) {
        try {
            block(tx);
        } catch (const StoreError &e) {
            failure = storeError(WriteFailed, e.message());
        } catch (const std::exception &e) {
            failure = storeError(WriteFailed, QString::fromUtf8(e.what()));
        } catch (...) {
            failure = storeError(WriteFailed, QStringLiteral("Unknown exception in a write transaction"));
        }
    };

    // A nested call joins the outer transaction. Its failure is kept on the connection, so the
    // outer write rolls back the whole transaction even if the outer block carries on.
    if (isInWriteTransaction()) {
        detail::Connection &c = *core.writer;
        Transaction tx(&c);
        ++c.writeDepth;
        run(tx);
        --c.writeDepth;
        if (failure && !c.failure)
            c.failure = failure;
        return failure;
    }

    // writerMutex lets one thread write at a time. It is held through commit or rollback and the
    // bookkeeping after it, then released before changes are posted or failures reported.
    std::unique_lock<std::mutex> lock(core.writerMutex);
    detail::Connection &c = *core.writer;
    bool outside = false;
    detail::StoreCore::IdFloors floors;
    try {
        // BEGIN IMMEDIATE takes SQLite's write lock now, so a busy database fails here, before the
        // block runs.
        c.db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const StoreError &e) {
        return storeError(WriteFailed, e.message());
    }
    core.writerThread = std::this_thread::get_id();
    c.writeDepth = 1;
    c.failure = Error();
    c.changes = detail::ChangeSet();
    c.added.clear();
    c.highestInserted.clear();
    // localWrites rises once when a write starts and once when it ends, on either path, so a
    // version taken during a write differs from versions taken before and after it.
    ++c.localWrites;
    try {
        // Any failure in this preparation skips the block and ends in the rollback below.
        outside = core.writerNoticesOutsideCommits();
        floors = core.pendingIdFloors();
        core.applyIdFloors(c, floors);
    } catch (const StoreError &e) {
        failure = storeError(WriteFailed, e.message());
    }
    if (!failure) {
        Transaction tx(&c);
        run(tx);
    }
    // linkableRows is cleared whether or not the block succeeded.
    c.writeDepth = 0;
    c.linkableRows.clear();
    if (!failure && c.failure)
        failure = c.failure;
    if (!failure) {
        try {
            c.db.exec(QStringLiteral("COMMIT"));
        } catch (const StoreError &e) {
            failure = storeError(WriteFailed, e.message());
        }
    }
    core.writerThread = std::thread::id();
    if (failure) {
        // ROLLBACK is tried even after a failed COMMIT; its own error is ignored.
        try {
            c.db.exec(QStringLiteral("ROLLBACK"));
        } catch (const StoreError &) {
            // The failed COMMIT may already have ended the transaction.
        }
        // The write's bookkeeping (added objects, id floors) goes back to the core after the
        // rollback, while the lock is still held.
        core.restoreAdded(c);
        core.keepIdFloors(c);
        c.changes = detail::ChangeSet();
        c.failure = Error();
        ++c.localWrites;
        lock.unlock();
        detail::report(failure, QStringLiteral("Write transaction rolled back"));
        // Even when the write failed, commits made by another process are still announced, as a
        // change set marked outside only.
        if (outside) {
            detail::ChangeSet changes;
            changes.outside = true;
            core.post(changes);
        }
        return failure;
    }
    // Only after a successful COMMIT are the id floors settled and the commit counter raised.
    core.settleIdFloors(floors);
    core.committed();
    c.added.clear();
    c.highestInserted.clear();
    ++core.commits;
    ++c.localWrites;
    // The changes are moved out before the lock drops, and they are posted only when not empty.
    detail::ChangeSet changes = std::move(c.changes);
    c.changes = detail::ChangeSet();
    changes.outside = changes.outside || outside;
    lock.unlock();
    if (!changes.isEmpty())
        core.post(changes);
    return {};
}

QList<SalvageReport> ObjectStore::pendingSalvageReports() const {
    QList<SalvageReport> reports;
    if (!m_core)
        return reports;
    // A read error is reported, and the reports gathered so far are returned.
    try {
        detail::Connection &c = m_core->connection();
        sqlite::Statement &exists =
            c.db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
        exists.bind(1, QString::fromLatin1(detail::kSalvageTable));
        const bool any = exists.step();
        exists.reset();
        if (!any)
            return reports;
        sqlite::Statement &st = c.db.prepare(
            QStringLiteral("SELECT movedTo, kept, lost, unreadable, at, classes FROM %1 ORDER BY at")
                .arg(sqlite::quoted(QString::fromLatin1(detail::kSalvageTable))));
        while (st.step()) {
            SalvageReport report;
            report.movedTo = st.column(0).toString();
            report.kept = st.columnInt(1);
            report.lost = st.columnInt(2);
            // A NULL lost column marks a count that is not known, as written by noteDamagedWal.
            report.lostUncounted = st.columnIsNull(2);
            const QString unreadable = st.column(3).toString();
            // Unreadable classes are stored joined by newlines. Empty text gives an empty list
            // rather than a list with one empty name.
            report.unreadable = unreadable.isEmpty() ? QStringList() : unreadable.split(QLatin1Char('\n'));
            report.when = QDateTime::fromMSecsSinceEpoch(st.columnInt(4), Qt::UTC);
            // The classes column holds a JSON object keyed by class. Only classes whose entry has
            // uncounted set to true are listed.
            const QJsonObject classes = QJsonDocument::fromJson(st.column(5).toString().toUtf8()).object();
            for (auto it = classes.constBegin(); it != classes.constEnd(); ++it) {
                if (it.value().toObject().value(QStringLiteral("uncounted")).toBool())
                    report.uncounted.append(it.key());
            }
            reports.append(report);
        }
    } catch (const StoreError &e) {
        detail::report(storeError(WriteFailed, e.message()), QStringLiteral("Object store read failed"));
    }
    return reports;
}

// Dropping the table inside a write removes every pending report at once; noteDamagedWal creates
// it again when needed.
Error ObjectStore::acknowledgeSalvageReports() const {
    return write([](Transaction &tx) {
        tx.m_connection->db.exec(QStringLiteral("DROP TABLE IF EXISTS %1")
                                     .arg(sqlite::quoted(QString::fromLatin1(detail::kSalvageTable))));
    });
}

Error ObjectStore::checkpoint() const {
    if (!m_core)
        return storeError(OpenFailed, QStringLiteral("The object store is not open"));
    return m_core->checkpointNow();
}

// A failed check notes the damage on the core and returns DamagedFile. The file itself is not
// moved here.
Error ObjectStore::checkIntegrity() const {
    if (!m_core)
        return storeError(OpenFailed, QStringLiteral("The object store is not open"));
    QString verdict;
    if (detail::fileIsSound(m_core->path, &verdict))
        return {};
    m_core->noteDamage();
    return storeError(DamagedFile, QStringLiteral("Integrity check failed: %1").arg(verdict));
}

void Migration::enumerateObjects(
    const QString &className, const std::function<void(const QVariantMap &oldRow, Object &object)> &block) {
    // Works through the migration transaction's connection, so it reads and writes inside that
    // transaction.
    detail::StoreCore &core = *m_transaction->m_connection->core;
    core.schemaFor(className);
    // Collect first: the block may write to the same table.
    QList<QPair<qint64, QVariantMap>> rows;
    {
        sqlite::Statement &st = m_transaction->m_connection->db.prepare(
            QStringLiteral("SELECT * FROM %1 ORDER BY _id").arg(sqlite::quoted(className)));
        while (st.step()) {
            QVariantMap row;
            for (int i = 0; i < st.columnCount(); ++i)
                row.insert(st.columnName(i), st.column(i));
            rows.append({row.value(QStringLiteral("_id")).toLongLong(), row});
        }
    }
    for (const auto &row : rows) {
        Object object = core.makeObject(className, row.first);
        // Rows for which no valid object can be made are skipped, and the block is not called for
        // them.
        if (!object.isValid())
            continue;
        block(row.second, object);
    }
}

} // namespace platform
