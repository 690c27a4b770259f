/*
 * Keeps the shared state of an object store held in one SQLite file: one writer connection, a
 * reader connection per thread, detection of commits made elsewhere, change sets for observers,
 * cached rows of objects and conversion of property values to and from SQL. Readers reach their
 * connection through a thread-local record, so repeated reads take no lock; closeConnections bumps
 * a generation that makes every such record stale. Every read is stamped with the commit count,
 * the connection's local writes and its outside epoch, and an object's cached row is reused only
 * while the stamp is unchanged. Ids handed out by rolled-back inserts become per-file floors that
 * are pushed into sqlite_sequence at once or by a later write.
 */
#include "platform/store/detail/StoreCore.h"

#include "platform/store/StoreError.h"
#include "platform/store/Transaction.h"
#include "platform/store/detail/Checkpointer.h"

#include <QDateTime>
#include <QFile>
#include <QFileSystemWatcher>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace platform::detail {

void ChangeSet::recordDelete(const QString &cls, qint64 id) {
    ClassChanges &c = classes[cls];
    // Created and deleted in one batch: still a deletion for an observer that
    // picked the object up in between.
    c.inserted.remove(id);
    c.deleted.insert(id);
    // Property changes of an object that is gone are no longer reported.
    c.modified.remove(id);
}

// A clear covers the rows that existed before it, so ids inserted earlier in this batch move to
// deleted; isDeleted treats any id of a cleared class that is not in inserted as deleted.
void ChangeSet::recordClear(const QString &cls) {
    ClassChanges &c = classes[cls];
    c.deleted.unite(c.inserted);
    c.inserted.clear();
    c.modified.clear();
    c.cleared = true;
}

void ChangeSet::recordModify(const QString &cls, qint64 id, const QString &property) {
    // Repeated changes of one property of one object collapse into a single entry of the set.
    classes[cls].modified[id].insert(property);
}

// Replays the other batch through the record functions in the order clear, delete, insert, modify,
// so that the other batch's inserts and changes survive its own clear.
void ChangeSet::merge(const ChangeSet &other) {
    outside = outside || other.outside;
    for (auto it = other.classes.cbegin(); it != other.classes.cend(); ++it) {
        if (it.value().cleared)
            recordClear(it.key());
        for (qint64 id : it.value().deleted)
            recordDelete(it.key(), id);
        for (qint64 id : it.value().inserted)
            recordInsert(it.key(), id);
        for (auto m = it.value().modified.cbegin(); m != it.value().modified.cend(); ++m) {
            for (const QString &p : m.value())
                recordModify(it.key(), m.key(), p);
        }
    }
}

bool ChangeSet::touches(const QSet<QString> &classNames) const {
    // A change set marked outside answers true for any list of classes, even an empty one.
    if (outside)
        return true;
    for (const QString &name : classNames) {
        if (classes.contains(name))
            return true;
    }
    return false;
}

bool ChangeSet::isDeleted(const QString &cls, qint64 id) const {
    const auto it = classes.constFind(cls);
    if (it == classes.constEnd())
        return false;
    // With the class cleared, id 5 not inserted since counts as deleted, while id 7 inserted after
    // the clear does not.
    return it->deleted.contains(id) || (it->cleared && !it->inserted.contains(id));
}

namespace {

// Unless forced, noticeOtherCommits reuses its last answer for 1 ms instead of reading the data
// version again.
constexpr qint64 kOtherCommitsWindowNs = 1000000;

// A clock read for every value read must be cheap: the coarse clock costs a
// third of the precise one and ticks every few milliseconds.
qint64 coarseNowNs() {
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

// Each StoreCore takes the next serial, starting at 1, so a thread-local record naming a destroyed
// core cannot match a new core that reuses its address.
std::atomic<quint64> g_nextSerial{1};

// The connection this thread used last, so that reading values needs no lock.
struct LastConnection {
    const StoreCore *core = nullptr;
    quint64 serial = 0;
    // Compared with connectionsGeneration; a mismatch means the connections were closed and the
    // cached pointer must not be used.
    quint64 generation = 0;
    Connection *connection = nullptr;
};
thread_local LastConnection t_lastConnection;

// Closes this thread's connections when the thread ends, so that finished
// workers do not keep files open for as long as the store lives.
struct ThreadConnections {
    // Weak pointers, so a thread's record never keeps a store alive after its owners drop it.
    std::vector<std::weak_ptr<StoreCore>> cores;
    ~ThreadConnections() {
        for (const auto &weak : cores) {
            if (auto core = weak.lock())
                core->releaseConnection(std::this_thread::get_id());
        }
    }
};

void noteThreadUses(const std::weak_ptr<StoreCore> &core) {
    thread_local ThreadConnections threadConnections;
    auto &cores = threadConnections.cores;
    cores.erase(std::remove_if(cores.begin(), cores.end(),
                               [&](const auto &w) {
                                   // Neither owner_before holds only when both share one owner, so
                                   // the entry for this same store is dropped along with expired
                                   // ones and the store is listed once.
                                   return w.expired() || (!w.owner_before(core) && !core.owner_before(w));
                               }),
                cores.end());
    cores.push_back(core);
}

} // namespace

Connection::Connection(StoreCore *core, const QString &path, bool writer)
    : core(core), db(path), isWriter(writer) {
    std::weak_ptr<StoreCore> weak = core->weak_from_this();
    // The handler holds a weak pointer, so a connection never keeps its core alive and damage
    // after the core is gone is ignored.
    db.setDamageHandler([weak]() {
        if (auto strong = weak.lock())
            strong->noteDamage();
    });
    if (writer && db.isReadOnly()) {
        // One clear error at open rather than every write failing one by one.
        throw StoreError(
            QStringLiteral("The object store %1 is read-only: it cannot keep anything").arg(path),
            -ObjectStore::ReadOnly);
    }
    // The writer relaxes syncing; readers get query_only so SQLite refuses any write on them.
    if (writer)
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    else
        db.exec(QStringLiteral("PRAGMA query_only=1")); // every write goes through the writer
}

void Connection::noticeOtherCommits(bool force) {
    // Inside a write nobody else can commit.
    if (writeDepth > 0)
        return;
    const qint64 now = coarseNowNs();
    // A negative dataVersion means no baseline yet, so the first check always reads and only
    // records it.
    if (!force && dataVersion >= 0 && now - versionCheckedAt < kOtherCommitsWindowNs)
        return;
    // Set before the read, so a failing read also waits out the window before trying again.
    versionCheckedAt = now;
    qint64 version = dataVersion;
    try {
        version = db.dataVersion();
    } catch (const StoreError &) {
        return; // the next read reports the failure
    }
    // Example: a baseline of 3 and a new version of 4 means another connection committed, so
    // outsideEpoch grows and every stamp taken earlier stops matching.
    if (dataVersion >= 0 && version != dataVersion)
        ++outsideEpoch;
    dataVersion = version;
}

StoreCore::StoreCore() : serial(g_nextSerial.fetch_add(1)) {}

StoreCore::~StoreCore() {
    if (watcher)
        watcher->deleteLater(); // made on the main thread, which may not be this one
    // Resets the checkpointer, every reader and the writer.
    closeConnections();
}

void StoreCore::committed() {
    // Created on the first commit, and again after checkpointNow or closeConnections dropped it.
    if (!checkpointer)
        checkpointer = std::make_unique<Checkpointer>(path);
    checkpointer->committed();
}

Error StoreCore::checkpointNow() {
    // A write of this thread, or of another one, holds the writer: its frames are left for later.
    if (writerThread.load(std::memory_order_acquire) == std::this_thread::get_id())
        return storeError(ObjectStore::InUse, QStringLiteral("A write transaction is open on this thread"));
    // try_to_lock makes the call give up at once rather than wait for a write of another thread.
    std::unique_lock<std::mutex> lock(writerMutex, std::try_to_lock);
    if (!lock.owns_lock() || !writer)
        return storeError(ObjectStore::InUse, QStringLiteral("A write of this process is under way"));
    // The idle checkpoint's own connection would make ours answer busy; the next commit starts it again.
    checkpointer.reset();
    Connection &c = *writer;
    // Another program reading or writing the file is not waited for either.
    c.db.setBusyTimeout(0);
    Error error;
    try {
        sqlite::Statement st(c.db.handle(), QByteArrayLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (st.step() && st.columnInt(0) != 0)
            error = storeError(ObjectStore::InUse,
                               QStringLiteral("Readers still hold %1: %2 of %3 frames of its WAL folded in")
                                   .arg(path)
                                   .arg(st.columnInt(2))
                                   .arg(st.columnInt(1)));
    } catch (const StoreError &e) {
        error = storeError(ObjectStore::WriteFailed, e.message());
    }
    // Reached on success and on failure alike, since the catch keeps the exception from leaving.
    c.db.setBusyTimeout(sqlite::Database::kBusyTimeoutMs);
    return error;
}

Connection &StoreCore::connection() {
    // The thread holding the write transaction reads through the writer, so its reads see its own
    // uncommitted writes.
    if (writerThread.load(std::memory_order_acquire) == std::this_thread::get_id())
        return *writer;
    const quint64 generation = connectionsGeneration.load(std::memory_order_acquire);
    LastConnection &last = t_lastConnection;
    // Fast path without a lock: the same core, serial and generation as last time.
    if (last.core == this && last.serial == serial && last.generation == generation)
        return *last.connection;
    bool created = false;
    Connection *connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        // Readers are made lazily, one per thread id, under connectionsMutex.
        auto &slot = connections[std::this_thread::get_id()];
        if (!slot) {
            slot = std::make_unique<Connection>(this, path, false);
            created = true;
        }
        connection = slot.get();
    }
    if (created)
        noteThreadUses(weak_from_this());
    last = {this, serial, generation, connection};
    return *connection;
}

ReadStamp StoreCore::stamp(Connection &c) {
    c.noticeOtherCommits();
    // A cached row stays valid only while connection, commit count, local writes and outside epoch
    // all equal those of this stamp.
    return {&c, commits.load(std::memory_order_acquire), c.localWrites, c.outsideEpoch};
}

void StoreCore::releaseConnection(std::thread::id thread) {
    std::unique_ptr<Connection> released;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        auto it = connections.find(thread);
        if (it == connections.end())
            return;
        // Moved out so the connection is destroyed after the lock is released, when released goes
        // out of scope.
        released = std::move(it->second);
        connections.erase(it);
    }
    if (thread == std::this_thread::get_id() && t_lastConnection.core == this)
        t_lastConnection = {};
}

void StoreCore::closeConnections() {
    checkpointer.reset();
    std::lock_guard<std::mutex> lock(connectionsMutex);
    // Bumped under the lock before the connections go, so every thread's cached record fails its
    // generation check.
    connectionsGeneration.fetch_add(1, std::memory_order_acq_rel);
    connections.clear();
    writer.reset();
}

const ObjectSchema &StoreCore::schemaFor(const QString &className) const {
    auto it = classes.constFind(className);
    if (it == classes.constEnd())
        throw StoreError(QStringLiteral("Class %1 is not declared in the store").arg(className));
    return *it.value();
}

std::shared_ptr<const ObjectSchema> StoreCore::schemaPtr(const QString &className) const {
    return classes.value(className);
}

QString StoreCore::listTable(const QString &className, const QString &property) {
    // Example: class Book and property tags give the quoted table name Book.tags.
    return sqlite::quoted(className + QLatin1Char('.') + property);
}

QString StoreCore::searchTable(const QString &className) {
    return sqlite::quoted(className + QStringLiteral("$search"));
}

QString StoreCore::foldedColumn(const QString &property) {
    return property + QStringLiteral("$folded");
}

QString StoreCore::checkMarkerPath(const QString &path) {
    return path + QStringLiteral("-check");
}

void StoreCore::setClasses(const QList<ObjectSchema> &schemas) {
    for (const ObjectSchema &s : schemas) {
        // Names starting with sqlite are reserved by SQLite for its own tables, and '$' is kept
        // for derived names such as Book$search and title$folded.
        if (s.className().isEmpty() || s.className().startsWith(QLatin1String("sqlite")) ||
            s.className().contains(QLatin1Char('$')))
            throw StoreError(QStringLiteral("Invalid class name '%1'").arg(s.className()));
        if (classes.contains(s.className()))
            throw StoreError(QStringLiteral("Class %1 declared twice").arg(s.className()));
        classes.insert(s.className(), std::make_shared<const ObjectSchema>(s));
        classOrder.append(s.className());
    }
    // A second pass, so a link may name a class declared later in the same list.
    for (const QString &name : std::as_const(classOrder)) {
        auto schema = classes.value(name);
        for (const Property &p : schema->properties()) {
            if (p.isScalar())
                continue;
            if (!classes.contains(p.objectClass))
                throw StoreError(
                    QStringLiteral("%1.%2 links to undeclared class %3").arg(name, p.name, p.objectClass));
            // Records, for each linked-to class, which properties of which classes link to it.
            backlinks[p.objectClass].append({schema, &p});
        }
    }
}

namespace {
std::mutex g_floorsMutex;
// Process-wide and keyed by file path, so every core opened on one file shares the pending floors.
std::map<QString, StoreCore::IdFloors> g_floors; // by file
} // namespace

StoreCore::IdFloors StoreCore::pendingIdFloors() const {
    std::lock_guard<std::mutex> lock(g_floorsMutex);
    const auto it = g_floors.find(path);
    return it == g_floors.end() ? IdFloors() : it->second;
}

void StoreCore::settleIdFloors(const IdFloors &applied) {
    std::lock_guard<std::mutex> lock(g_floorsMutex);
    const auto it = g_floors.find(path);
    if (it == g_floors.end())
        return;
    for (const auto &[className, floor] : applied) {
        const auto pending = it->second.find(className);
        // Only entries not above what was applied are removed: if applied is 10 and another thread
        // has since raised the pending floor to 12, the 12 stays.
        if (pending != it->second.end() && pending->second <= floor)
            it->second.erase(pending);
    }
    if (it->second.empty())
        g_floors.erase(it);
}

void StoreCore::applyIdFloors(Connection &c, const IdFloors &floors) {
    for (const auto &[className, floor] : floors) {
        // Raises the counter only when lower: seq 8 with floor 12 becomes 12, seq 15 stays 15.
        sqlite::Statement &raise =
            c.db.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1 AND seq < ?2"));
        raise.bind(1, className).bind(2, floor);
        raise.run();
        // Adds a counter row only for a class that has none yet.
        sqlite::Statement &add = c.db.prepare(
            QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS "
                           "(SELECT 1 FROM sqlite_sequence WHERE name = ?1)"));
        add.bind(1, className).bind(2, floor);
        add.run();
    }
}

void StoreCore::restoreAdded(Connection &c) {
    // Walked newest first, so for an object added twice the oldest saved state is applied last.
    for (auto it = c.added.rbegin(); it != c.added.rend(); ++it) {
        ObjectData &d = *it->data;
        d.forgetRow();
        d.core.reset();
        d.schema = it->schema;
        // Returns the object to an unmanaged state: no core, no row, its saved values.
        d.rowId = 0;
        d.values = it->values;
    }
    c.added.clear();
}

// The ids a rolled-back transaction handed out came back with the rollback:
// move the counter past them now, or at the latest in the next write.
void StoreCore::keepIdFloors(Connection &c) {
    {
        std::lock_guard<std::mutex> lock(g_floorsMutex);
        for (auto it = c.highestInserted.cbegin(); it != c.highestInserted.cend(); ++it) {
            // Keeps the highest id per class, whether recorded by this connection or another.
            qint64 &floor = g_floors[path][it.key()];
            floor = std::max(floor, it.value());
        }
    }
    c.highestInserted.clear();
    // Includes floors left pending by other connections on the same file.
    const IdFloors floors = pendingIdFloors();
    if (floors.empty())
        return;
    try {
        // If the write lock cannot be had, the floors stay pending.
        c.db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            applyIdFloors(c, floors);
            c.db.exec(QStringLiteral("COMMIT"));
            // Settled only after the commit succeeded.
            settleIdFloors(floors);
        } catch (const StoreError &) {
            c.db.exec(QStringLiteral("ROLLBACK"));
        }
    } catch (const StoreError &) {
        // Kept: the next write applies them first.
    }
}

// Like noticeOtherCommits but without the time window and without catching errors; returns whether
// another connection committed since the last check.
bool StoreCore::writerNoticesOutsideCommits() {
    Connection &w = *writer;
    const qint64 version = w.db.dataVersion();
    const bool changed = w.dataVersion >= 0 && version != w.dataVersion;
    w.dataVersion = version;
    if (changed)
        ++w.outsideEpoch;
    return changed;
}

void StoreCore::noteDamage() {
    // Only the first damage seen by this core is reported and marked.
    if (damageNoted.exchange(true))
        return;
    QFile marker(checkMarkerPath(path));
    // Opening for writing creates the empty marker file whose presence asks for a check at the
    // next launch.
    const bool marked = marker.open(QIODevice::WriteOnly);
    report(storeError(ObjectStore::DamagedFile, QStringLiteral("SQLite reported damage in %1").arg(path)),
           marked ? QStringLiteral("Object store damaged: it is checked and salvaged at the next launch")
                  : QStringLiteral("Object store damaged, and the mark for a check at the next launch "
                                   "could not be written"));
}

Object StoreCore::makeObject(const QString &className, qint64 rowId) {
    auto data = std::make_shared<ObjectData>();
    data->core = shared_from_this();
    // An undeclared class leaves schema null.
    data->schema = classes.value(className);
    data->rowId = rowId;
    return Object(data);
}

Results StoreCore::makeResults(const QString &className) {
    auto query = std::make_shared<ResultsQuery>();
    query->core = shared_from_this();
    query->schema = classes.value(className);
    // A failure is reported, yet Results is still returned with a null schema.
    if (!query->schema)
        report(storeError(ObjectStore::WriteFailed,
                          QStringLiteral("Class %1 is not declared in the store").arg(className)),
               QStringLiteral("Object store query failed"));
    return Results(query);
}

QString rowColumns(const ObjectSchema &schema, const QString &alias) {
    QStringList columns;
    for (const Property &p : schema.properties()) {
        // Lists live in their own tables, named by listTable, so they have no column in the row.
        if (!p.isList())
            columns.append(alias + sqlite::quoted(p.name));
    }
    // A class with only list properties selects the constant 1 so the SQL stays valid.
    return columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(','));
}

void RowBatch::addRow(const sqlite::Statement &st, int firstColumn) {
    // The first chunk holds kFirstChunkRows rows and every later one kChunkRows; at is the row's
    // place in the current chunk, and 0 means a new chunk is needed.
    const int at = m_rows < kFirstChunkRows ? m_rows : (m_rows - kFirstChunkRows) % kChunkRows;
    if (at == 0) {
        const int rows = m_rows == 0 ? kFirstChunkRows : kChunkRows;
        m_chunks.emplace_back(new Cell[static_cast<size_t>(rows) * static_cast<size_t>(m_width)]);
    }
    Cell *cells = m_chunks.back().get() + at * m_width;
    ++m_rows;
    for (int i = 0; i < m_width; ++i) {
        Cell &c = cells[i];
        const int type = st.columnType(firstColumn + i);
        // NULL is stored as type 0, which value() turns into an invalid QVariant.
        c.type = type == SQLITE_NULL ? 0 : static_cast<quint8>(type);
        c.length = 0;
        switch (type) {
        case SQLITE_INTEGER:
            c.integer = st.columnInt(firstColumn + i);
            break;
        case SQLITE_FLOAT:
            c.real = st.columnDouble(firstColumn + i);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            int length = 0;
            const char *bytes = st.columnBytes(firstColumn + i, &length);
            // Copied, since the bytes SQLite returns stay valid only until the statement moves on.
            c.bytes = keep(bytes, length);
            c.length = static_cast<quint32>(length);
            break;
        }
        default:
            c.integer = 0;
            break;
        }
    }
}

const char *RowBatch::keep(const char *bytes, int length) {
    // Values over a quarter block get a block of their own, swapped before the open block so
    // back() stays the one being filled.
    if (length > kBlockBytes / 4) {
        // A large value gets a block of its own; the open block stays the last one.
        m_blocks.emplace_back(new char[static_cast<size_t>(length)]);
        std::memcpy(m_blocks.back().get(), bytes, static_cast<size_t>(length));
        const char *kept = m_blocks.back().get();
        if (m_blocks.size() > 1)
            std::swap(m_blocks[m_blocks.size() - 1], m_blocks[m_blocks.size() - 2]);
        return kept;
    }
    if (m_blocks.empty() || m_blockUsed + length > m_blockSize) {
        // Block sizes double from kFirstBlockBytes up to kBlockBytes, and are never smaller than
        // the value.
        m_blockSize = std::min(kBlockBytes, std::max({kFirstBlockBytes, m_blockSize * 2, qsizetype(length)}));
        m_blocks.emplace_back(new char[static_cast<size_t>(m_blockSize)]);
        m_blockUsed = 0;
    }
    char *at = m_blocks.back().get() + m_blockUsed;
    if (length > 0)
        std::memcpy(at, bytes, static_cast<size_t>(length));
    m_blockUsed += length;
    return at;
}

QVariant RowBatch::value(int row, int column) const {
    const Cell &c = cell(row, column);
    switch (c.type) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(c.integer));
    case SQLITE_FLOAT:
        return QVariant(c.real);
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(c.bytes, static_cast<qsizetype>(c.length)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(c.bytes, static_cast<qsizetype>(c.length)));
    default:
        return QVariant();
    }
}

std::shared_ptr<ObjectData> RowBatch::find(int column, qint64 id) const {
    // linked pairs a column with the objects its ids link to; the search is a linear scan.
    for (const auto &[at, objects] : linked) {
        if (at == column)
            return objects.value(id);
    }
    return {};
}

void ObjectData::setRow(const ReadStamp &stamp, QVariantList columns) {
    std::lock_guard<std::mutex> lock(rowMutex);
    rowStamp = stamp;
    rowLoaded = true;
    row = std::move(columns);
    // A row stored whole replaces any batch row the object pointed into.
    batch.reset();
    batchRow = -1;
}

void ObjectData::forgetRow() {
    std::lock_guard<std::mutex> lock(rowMutex);
    rowLoaded = false;
    row.clear();
    batch.reset();
    batchRow = -1;
}

QVariant ObjectData::readColumn(const Property &property, std::shared_ptr<ObjectData> *linkedOut) {
    Connection &c = core->connection();
    const ReadStamp now = core->stamp(c);
    const int index = schema->columnOf(property);
    {
        std::lock_guard<std::mutex> lock(rowMutex);
        // Batch rows come from a query; index below 0 means the property has no column, such as a
        // list.
        if (rowLoaded && rowStamp == now) {
            if (batch) {
                if (index < 0)
                    return {};
                if (linkedOut && !batch->isNull(batchRow, index))
                    *linkedOut = batch->find(index, batch->integer(batchRow, index));
                return batch->value(batchRow, index);
            }
            // An index outside the row, or an empty row for a missing object, gives an invalid
            // QVariant.
            return row.value(index);
        }
    }
    // Cached per schema and kind; the SQL is built only on first use.
    sqlite::Statement &st = c.cached(schema.get(), nullptr, Connection::SelectRow, [&] {
        return QStringLiteral("SELECT %1 FROM %2 WHERE _id = ?")
            .arg(rowColumns(*schema, QString()), sqlite::quoted(schema->className()));
    });
    st.bind(1, rowId);
    QVariantList columns;
    if (st.step()) {
        const int n = st.columnCount();
        columns.reserve(n);
        for (int i = 0; i < n; ++i)
            columns.append(st.column(i));
    }
    // Reset so the statement can be bound again next time.
    st.reset();
    const QVariant value = columns.value(index);
    // A missing row is cached too, as an empty list, so repeated reads do not query again until
    // the stamp changes.
    setRow(now, std::move(columns));
    return value;
}

QVariant toSql(const Property &property, const QVariant &coerced) {
    if (!coerced.isValid() || coerced.isNull())
        return {};
    switch (property.type) {
    case PropertyType::Bool:
        return QVariant(static_cast<qlonglong>(coerced.toBool() ? 1 : 0));
    case PropertyType::Int:
        return QVariant(static_cast<qlonglong>(coerced.toLongLong()));
    case PropertyType::Float:
        // Rounded to float precision first, so reading back with toFloat returns the same value.
        return QVariant(static_cast<double>(coerced.toFloat()));
    case PropertyType::Double:
        return QVariant(coerced.toDouble());
    case PropertyType::Date:
        // Dates are kept as integer milliseconds since the epoch.
        return QVariant(static_cast<qlonglong>(coerced.toDateTime().toMSecsSinceEpoch()));
    default:
        return coerced;
    }
}

QVariant fromSql(const Property &property, QVariant raw) {
    if (!raw.isValid()) // stored values: null is an invalid QVariant (QVariant::isNull() is dear)
        return {};
    switch (property.type) {
    case PropertyType::Bool:
        return QVariant(raw.toLongLong() != 0);
    case PropertyType::Int:
        // A value already of the right type is returned as it is, without conversion.
        return raw.typeId() == QMetaType::LongLong ? raw : QVariant(static_cast<qlonglong>(raw.toLongLong()));
    case PropertyType::Float:
        return QVariant(raw.toFloat());
    case PropertyType::Double:
        return raw.typeId() == QMetaType::Double ? raw : QVariant(raw.toDouble());
    case PropertyType::String:
        return raw.typeId() == QMetaType::QString ? raw : QVariant(raw.toString());
    case PropertyType::Data:
        return raw.typeId() == QMetaType::QByteArray ? raw : QVariant(raw.toByteArray());
    case PropertyType::Date:
        return QVariant(QDateTime::fromMSecsSinceEpoch(raw.toLongLong()));
    default:
        return raw;
    }
}

QVariant coerceOrThrow(const ObjectSchema &schema, const Property &property, const QVariant &value) {
    QVariant out;
    // coerceValue's failure becomes an error naming the value's type and the property.
    if (!coerceValue(property, value, out)) {
        throw StoreError(QStringLiteral("Value of type %1 does not fit %2.%3 (%4)")
                             .arg(QString::fromLatin1(value.typeName()), schema.className(), property.name,
                                  propertyTypeName(property.type)));
    }
    // Required properties reject null after coercion.
    if (!property.optional && (!out.isValid() || out.isNull()))
        throw StoreError(
            QStringLiteral("%1.%2 is required and cannot be null").arg(schema.className(), property.name));
    return out;
}

QVariant searchText(const QVariant &raw) {
    if (!raw.isValid() || raw.isNull())
        return {};
    // Search text is folded in case and diacritics; null stays null.
    return sqlite::fold(raw.toString(), sqlite::FoldCase | sqlite::FoldDiacritics);
}

Error storeError(int code, const QString &description) {
    // Every store error carries ObjectStore's error domain.
    return Error(QString::fromLatin1(ObjectStore::kErrorDomain), code, description);
}

} // namespace platform::detail
