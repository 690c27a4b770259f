/*
 * Tests how the object store salvages a damaged SQLite file. Each test builds a store through
 * ObjectStore, then overwrites or cuts its pages, header, tail or WAL, and reopens it. Helpers
 * fill a store with languages, settings and translations, find the pages of a table or index
 * through SQLite's dbstat table, and write seeded noise at page offsets. A Reported guard holds
 * the store's global reporter while it lives, so a test can read the errors and the last message
 * raised while opening. The checks cover the damaged file moved aside byte for byte, the single
 * pending SalvageReport and its counts, which objects survived, and whether the store still
 * accepts writes.
 */
#include "RawSqlite.h"
#include "StoreTestSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <random>
#include <tuple>

using namespace platform;
using namespace storetest;

namespace {

// Number of translations a full fill writes. The other classes add 10 objects (3 languages, 3
// modes, 3 voices, 1 settings), which gives the total of 1510 used below.
constexpr int kTranslations = 1500;
// Page size the stores are assumed to use. overwritePage turns a page number into a byte offset
// with it, so it must match the file's real page size. The page-size test builds its own files and
// only overwrites the 100-byte header.
constexpr int kPageSize = 4096;

// Four copies of "translation number <id> ": id 7 gives 4 × 21 = 84 characters. Each kept row can
// then be compared with the text its id must carry.
QString textOf(qint64 id) {
    return QStringLiteral("translation number %1 ").arg(id).repeated(4);
}

// Pages of one table or index, as SQLite's dbstat lists them ("leaf" or "internal").
QList<qint64> pagesOf(const QString &path, const QString &name, const char *type = "leaf") {
    // Stays empty when no tree has that name. Callers then get page 0 from value(0) or middle().
    QList<qint64> pages;
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *st = nullptr;
    // Pages are sorted by number, so middle() and value(0) pick the same page each time for the
    // same file.
    sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno", -1,
                       &st, nullptr);
    const QByteArray utf8 = name.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the name. SQLITE_STATIC is enough for the type because
    // every caller passes a string literal.
    sqlite3_bind_text(st, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, type, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
        pages.append(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return pages;
}

// Writes in place without truncating. ReadWrite creates the file when it is missing, which is how
// the whole-file tests make a store path holding only noise. A failed ASSERT returns from this
// helper only, so the calling test keeps running.
void overwrite(const QString &path, qint64 offset, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The same seed always yields the same bytes, so each case's noise can be reproduced from its
// seed.
QByteArray randomBytes(int size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = static_cast<char>(random() & 0xff);
    return bytes;
}

// Collects every error and message the store reports while the guard is in scope.
struct Reported {
    QList<Error> errors;
    QString message; // the last one
    Reported() {
        // The lambda captures this, so the guard must stay where it was built while any store can
        // report. The reporter is one static slot: a new guard replaces the old one, and any
        // guard's destructor clears it for all.
        ObjectStore::setReporter([this](const Error &e, const QString &m) {
            errors.append(e);
            message = m;
        });
    }
    ~Reported() { ObjectStore::setReporter({}); }
    // Returns the first DamagedFile error that says where the file was moved. A DamagedFile report
    // without movedTo is skipped, such as the one raised by reading in the ByReading case.
    const Error *damaged() const {
        for (const Error &e : errors) {
            if (e.code() == ObjectStore::DamagedFile && e.userInfo().contains(QStringLiteral("movedTo")))
                return &e;
        }
        return nullptr;
    }
};

// Writes translations from..to, both ends included, plus the languages and settings they link to.
void fill(Transaction &tx, int from, int to) {
    QList<Object> languages;
    // createOrUpdate is used so that a second fill into the same store (crashedStore runs two)
    // still leaves three languages. The salvage counts below rely on that number.
    for (const char *code : {"en_GB", "de_DE", "fr_FR"}) {
        languages.append(tx.createOrUpdate(
            QStringLiteral("Language"),
            {{QStringLiteral("localeIdentifier"), QString::fromLatin1(code)},
             {QStringLiteral("languageModes"), QVariantMap{{QStringLiteral("translation"), true}}},
             {QStringLiteral("voices"),
              QVariantList{QVariantMap{{QStringLiteral("identifier"), QStringLiteral("v-%1").arg(code)},
                                       {QStringLiteral("quality"), 1}}}}}));
    }
    // Settings row 1 lists all three languages. Salvage checks expect recentlyLanguages to still
    // hold 3.
    tx.createOrUpdate(QStringLiteral("Settings"),
                      {{QStringLiteral("idSetting"), 1},
                       {QStringLiteral("recentlyLanguages"), QVariant::fromValue(languages)}});
    // Ids cycle through the languages by i % 3: id 1 links de_DE, id 2 fr_FR, id 3 en_GB.
    for (int i = from; i <= to; ++i) {
        tx.create(QStringLiteral("Translation"),
                  {{QStringLiteral("idTranslation"), i},
                   {QStringLiteral("originalText"), textOf(i)},
                   {QStringLiteral("languageFrom"), QVariant::fromValue(languages.at(i % 3))}});
    }
}

// A store with languages, their voices, settings listing languages and many
// translations, written and closed (every page in the file, none in a journal).
QString filledStore(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    ObjectStore store = ObjectStore::open(configuration(path));
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value.
    const Error error = store.write([](Transaction &tx) { fill(tx, 1, kTranslations); });
    EXPECT_FALSE(error);
    return path;
}

// The same, as a crash leaves it: the last third of the translations only in the WAL.
QString crashedStore(const QTemporaryDir &dir) {
    const QString live = dir.filePath(QStringLiteral("live.sqlite"));
    {
        // Writes ids 1..1000 (1500 * 2 / 3). The store closes at the end of the block, so these
        // rows reach the main file.
        ObjectStore store = ObjectStore::open(configuration(live));
        EXPECT_FALSE(store.write([](Transaction &tx) { fill(tx, 1, kTranslations * 2 / 3); }));
    }
    // This store stays open while the files are copied. Ids 1001..1500 therefore stay in live's
    // WAL, and the copied pair looks as a crash would leave it.
    ObjectStore store = ObjectStore::open(configuration(live));
    EXPECT_FALSE(store.write([](Transaction &tx) { fill(tx, kTranslations * 2 / 3 + 1, kTranslations); }));
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    EXPECT_TRUE(QFile::copy(live, path));
    EXPECT_TRUE(QFile::copy(live + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    return path;
}

// Pages count from 1: page 1 starts at offset 0, and page 3 at 2 × 4096 = 8192.
void overwritePage(const QString &path, qint64 page, unsigned seed) {
    overwrite(path, (page - 1) * kPageSize, randomBytes(kPageSize, seed));
}

} // namespace

// No store existed. The path holds eight pages of noise only, and open must still return a usable,
// empty store.
TEST(ObjectStoreSalvage, AWholeFileGoneBadLeavesAFreshStoreAndTheFileAside) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    const QByteArray garbage = randomBytes(8 * kPageSize, 7);
    overwrite(path, 0, garbage);
    Reported reported;
    ObjectStore store = ObjectStore::open(configuration(path));
    ASSERT_FALSE(store.isNull());
    ASSERT_TRUE(reported.damaged());
    // The file moved aside must equal the noise byte for byte, so salvage moved it without
    // rewriting it.
    QFile moved(reported.damaged()->userInfo().value(QStringLiteral("movedTo")).toString());
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), garbage);
    const QList<SalvageReport> reports = store.pendingSalvageReports();
    ASSERT_EQ(reports.size(), 1);
    // Nothing could be read, so kept is 0 and the list of unreadable names is not empty.
    EXPECT_EQ(reports.first().kept, 0);
    EXPECT_FALSE(reports.first().unreadable.isEmpty());
    // write returns an error value, so EXPECT_FALSE means the fresh store accepts a write.
    EXPECT_FALSE(store.write([](Transaction &tx) {
        tx.create(QStringLiteral("Language"),
                  {{QStringLiteral("localeIdentifier"), QStringLiteral("en_GB")}});
    }));
}

TEST(ObjectStoreSalvage, EveryReadableObjectIsCopiedAndTheLostOnesAreCounted) {
    // Found says which step first notices the damage: open itself, lookups by key, or
    // checkIntegrity. Kept says how many translations should survive.
    enum Found { AtOpen, ByReading, ByCheck };
    enum Kept { Everything, AllButAPage, APart };
    struct Case {
        const char *name;
        std::function<QString(const QTemporaryDir &)> make;
        std::function<void(const QString &path)> damage;
        Found found;
        Kept kept;
    };
    // Picks the page at half the list: with 11 pages, index 5. value() gives 0 on an empty list.
    const auto middle = [](const QList<qint64> &pages) { return pages.value(pages.size() / 2); };
    const QList<Case> cases = {
        {"an index page", filledStore,
         [&](const QString &p) {
             // Same damage as the next case. Here it is found by checkIntegrity rather than by
             // queries.
             overwritePage(p, middle(pagesOf(p, QStringLiteral("Translation.pk.idTranslation"))), 11);
         },
         ByCheck, Everything},
        {"an index page met by a query", filledStore,
         [&](const QString &p) {
             overwritePage(p, middle(pagesOf(p, QStringLiteral("Translation.pk.idTranslation"))), 11);
         },
         ByReading, Everything},
        {"4 KB of a table", filledStore,
         [&](const QString &p) { overwritePage(p, middle(pagesOf(p, QStringLiteral("Translation"))), 11); },
         ByCheck, AllButAPage},
        {"the inner page of a table", filledStore,
         [&](const QString &p) {
             // The table's first interior page. The test expects every row back, as the leaves are
             // untouched.
             overwritePage(p, pagesOf(p, QStringLiteral("Translation"), "internal").value(0), 12);
         },
         ByCheck, Everything},
        {"the file header", filledStore, [](const QString &p) { overwrite(p, 0, randomBytes(100, 13)); },
         AtOpen, Everything},
        {"the whole first page", filledStore, [](const QString &p) { overwritePage(p, 1, 14); }, AtOpen,
         Everything},
        {"a page of the schema", filledStore,
         [](const QString &p) { overwritePage(p, pagesOf(p, QStringLiteral("sqlite_schema")).value(0), 15); },
         AtOpen, Everything},
        {"a file cut short", filledStore,
         [](const QString &p) {
             QFile file(p);
             // Keeps three quarters of the file plus 1000 bytes, which cuts through a page: a
             // 400000-byte file becomes 301000.
             ASSERT_TRUE(file.resize(file.size() * 3 / 4 + 1000));
         },
         AtOpen, APart},
        {"4 KB of a table, with commits left in the WAL", crashedStore,
         [&](const QString &p) { overwritePage(p, middle(pagesOf(p, QStringLiteral("Translation"))), 16); },
         ByCheck, AllButAPage},
    };
    // Each case gets its own folder and store, built, damaged, then opened once or twice.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = c.make(dir);
        c.damage(path);
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Snapshot of the damaged file, compared later with the copy salvage moves aside.
        const QByteArray damagedBytes = original.readAll();
        original.close();
        // Only crashedStore leaves a WAL. Once a store has opened such a file, the WAL is folded
        // in and the bytes differ.
        const bool walLeft = QFile::exists(path + QStringLiteral("-wal"));

        Reported reported;
        // Damage open cannot see: this first open must succeed and salvage nothing. The lookups or
        // the check only mark the file, and the next open salvages it.
        if (c.found != AtOpen) {
            ObjectStore store = ObjectStore::open(configuration(path));
            ASSERT_FALSE(store.isNull());
            EXPECT_TRUE(store.pendingSalvageReports().isEmpty());
            if (c.found == ByReading) {
                // Looking translations up by key walks the damaged index: the damage is
                // reported, and marked for the next open.
                for (int id = 1; id <= kTranslations; ++id)
                    store.objectForPrimaryKey(QStringLiteral("Translation"), id);
                ASSERT_FALSE(reported.errors.isEmpty());
                EXPECT_EQ(reported.errors.first().code(), ObjectStore::DamagedFile);
            } else {
                EXPECT_EQ(store.checkIntegrity().code(), ObjectStore::DamagedFile);
            }
        }
        // This open does the salvage, whether the damage was met at open or marked by the store
        // above.
        ObjectStore store = ObjectStore::open(configuration(path));
        ASSERT_FALSE(store.isNull());
        ASSERT_TRUE(reported.damaged());
        QFile moved(reported.damaged()->userInfo().value(QStringLiteral("movedTo")).toString());
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        // (A store that was opened on it folded the WAL into the damaged file before it was moved.)
        if (!walLeft || c.found == AtOpen) {
            EXPECT_EQ(moved.readAll(), damagedBytes);
        }
        // The salvaged store passes its own integrity check.
        EXPECT_FALSE(store.checkIntegrity());

        const QList<SalvageReport> reports = store.pendingSalvageReports();
        ASSERT_EQ(reports.size(), 1);
        const SalvageReport &report = reports.first();
        // Translations that survived. Every later count and content check runs over this list.
        const QList<Object> kept = store.objects(QStringLiteral("Translation")).toList();
        // Counting and listing must agree on what survived.
        EXPECT_EQ(store.objects(QStringLiteral("Translation")).count(), kept.size());
        switch (c.kept) {
        case Everything:
            EXPECT_EQ(kept.size(), kTranslations);
            EXPECT_EQ(report.lost, 0);
            break;
        case AllButAPage:
            // With 1500 translations: more than 1350 kept, fewer than 1500.
            EXPECT_GT(kept.size(), kTranslations * 9 / 10);
            EXPECT_LT(kept.size(), kTranslations);
            // Every translation was still named by an index: each lost one is counted.
            EXPECT_EQ(kept.size() + report.lost, kTranslations);
            EXPECT_TRUE(report.uncounted.isEmpty());
            break;
        case APart:
            // More than 750 kept and fewer than 1500.
            EXPECT_GT(kept.size(), kTranslations / 2);
            EXPECT_LT(kept.size(), kTranslations);
            // Counted whole while an index was, else marked as counted in part.
            if (report.uncounted.isEmpty()) {
                EXPECT_EQ(kept.size() + report.lost, kTranslations);
            } else {
                EXPECT_LT(kept.size() + report.lost, kTranslations);
                EXPECT_EQ(report.uncounted, QStringList{QStringLiteral("Translation")});
            }
            break;
        }
        // On failure, prints the names that could not be read.
        EXPECT_TRUE(report.unreadable.isEmpty()) << report.unreadable.join(QLatin1Char(',')).toStdString();
        // The other classes are whole (languages, their modes and voices: three each; settings: one).
        EXPECT_EQ(report.kept, kept.size() + 3 + 3 + 3 + 1);
        for (const Object &t : kept) {
            const qint64 id = t.value(QStringLiteral("idTranslation")).toLongLong();
            ASSERT_EQ(t.value(QStringLiteral("originalText")).toString(), textOf(id)) << id;
            ASSERT_TRUE(t.link(QStringLiteral("languageFrom")).isValid()) << id;
        }
        EXPECT_EQ(
            Settings(store.objectForPrimaryKey(QStringLiteral("Settings"), 1)).recentlyLanguages().size(), 3);
        // The search index was rebuilt from what was kept.
        const qint64 someKept = kept.last().value(QStringLiteral("idTranslation")).toLongLong();
        // The trailing space keeps id 15 from also matching "number 150 " or "number 1500 ". The
        // text stored is lower case, so a single match also shows the search ignores case.
        EXPECT_EQ(
            store.objects(QStringLiteral("Translation"))
                .filter(
                    Key(QStringLiteral("originalText")).contains(QStringLiteral("NUMBER %1 ").arg(someKept)))
                .count(),
            1);
        // New objects never take the ids of lost ones.
        Object added;
        // The new translation takes id 1501, past any id the store held before the damage.
        EXPECT_FALSE(store.write([&](Transaction &tx) {
            added = tx.create(QStringLiteral("Translation"),
                              {{QStringLiteral("idTranslation"), kTranslations + 1}});
        }));
        // Row ids continue past lost rows: unless only part of the file was kept, a new row's id
        // exceeds 1500 even when rows were lost.
        EXPECT_GT(added.rowId(), c.kept == APart ? kept.size() : kTranslations);
    }
}

TEST(ObjectStoreSalvage, TheUserIsToldOnceEvenAcrossLaunches) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    // Four pages of noise at a path where no store was.
    overwrite(path, 0, randomBytes(4 * kPageSize, 3));
    Reported reported;
    {
        ObjectStore store = ObjectStore::open(configuration(path));
        // The first launch salvages, and its report stays pending when the store closes.
        ASSERT_EQ(store.pendingSalvageReports().size(), 1);
    }
    // Not acknowledged: the next launch still has it, and only it.
    ObjectStore store = ObjectStore::open(configuration(path));
    const QList<SalvageReport> reports = store.pendingSalvageReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(QFile::exists(reports.first().movedTo));
    EXPECT_TRUE(reports.first().when.isValid());
    // Acknowledging returns no error and clears the pending report.
    EXPECT_FALSE(store.acknowledgeSalvageReports());
    EXPECT_TRUE(store.pendingSalvageReports().isEmpty());
    // Releases the store first, so the open below is a new open of the file.
    store = ObjectStore();
    store = ObjectStore::open(configuration(path));
    EXPECT_TRUE(store.pendingSalvageReports().isEmpty());
    // Only one damaged file was moved aside.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).size(), 1);
}

// Three processes find the same damaged file at once.
TEST(ObjectStoreSalvage, TwoLaunchesFindingTheSameDamagedFileSalvageItOnce) {
    QTemporaryDir dir;
    const QString path = filledStore(dir);
    // Page 1 is damaged, which the case table shows open itself notices, and which loses no
    // translation.
    overwritePage(path, 1, 21);
    QList<QProcess *> launches;
    for (int i = 0; i < 3; ++i) {
        auto *child = new QProcess;
        // All three start before any is waited on, so their opens race for the same damaged file.
        child->start(QStringLiteral(QV_STORE_TEST_CHILD), {QStringLiteral("open"), path});
        launches.append(child);
    }
    // Each opens it, or (opening on its interface thread, which waits only a moment) says the
    // file is being repaired by another launch: none salvages it a second time.
    int opened = 0;
    for (QProcess *child : std::as_const(launches)) {
        // Each child gets up to 60 seconds. A child still running fails the test.
        ASSERT_TRUE(child->waitForFinished(60000));
        const QString answer = QString::fromUtf8(child->readAllStandardOutput().trimmed());
        // A child answers "ok" when it opened the store. Only those are counted.
        opened += answer == QLatin1String("ok");
        EXPECT_TRUE(answer == QLatin1String("ok") || (answer.startsWith(QLatin1String("error 7 ")) &&
                                                      answer.contains(QLatin1String("repairing"))))
            << answer.toStdString();
        delete child;
    }
    // At least one launch must open it, and exactly one damaged copy must exist afterwards.
    EXPECT_GE(opened, 1);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).size(), 1);
    ObjectStore store = ObjectStore::open(configuration(path));
    ASSERT_FALSE(store.isNull());
    EXPECT_EQ(store.pendingSalvageReports().size(), 1);
    // Salvage of page 1 keeps all 1500 translations.
    EXPECT_EQ(store.objects(QStringLiteral("Translation")).count(), kTranslations);
    EXPECT_EQ(Settings(store.objectForPrimaryKey(QStringLiteral("Settings"), 1)).recentlyLanguages().size(),
              3);
}

TEST(ObjectStoreSalvage, CopiesLeftByASalvageCutShortAreRemovedAtTheNextOpen) {
    QTemporaryDir dir;
    const QString path = filledStore(dir);
    // Each leftover is a copy of a whole store, named as a salvage cut short would leave it.
    for (const char *left : {".salvage", ".salvage-journal", ".salvage-probe", ".salvage-probe-wal"})
        ASSERT_TRUE(QFile::copy(path, path + QLatin1String(left)));
    ObjectStore store = ObjectStore::open(configuration(path));
    ASSERT_FALSE(store.isNull());
    EXPECT_EQ(store.objects(QStringLiteral("Translation")).count(), kTranslations);
    // The store itself is whole, so removing the leftovers raises no report.
    EXPECT_TRUE(store.pendingSalvageReports().isEmpty());
    // The pattern matches all four leftover names.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.salvage*")}, QDir::Files).isEmpty());
}

TEST(ObjectStoreSalvage, AFileOfAnyPageSizeIsReadWithoutItsHeader) {
    // Page sizes other than 4096, which salvage must find without the header.
    for (const int pageSize : {1024, 8192, 65536}) {
        SCOPED_TRACE(pageSize);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            // SQLite applies page_size only to an empty file or through VACUUM. VACUUM runs before
            // any table exists, and the store then writes into pages of that size.
            const QByteArray pragma = QByteArrayLiteral("PRAGMA page_size = ") + QByteArray::number(pageSize);
            ASSERT_EQ(sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            ObjectStore store = ObjectStore::open(configuration(path));
            ASSERT_FALSE(store.write([](Transaction &tx) { fill(tx, 1, kTranslations); }));
        }
        // The first 100 bytes hold the header, which includes the page size.
        overwrite(path, 0, randomBytes(100, 31));
        Reported reported;
        ObjectStore store = ObjectStore::open(configuration(path));
        ASSERT_FALSE(store.isNull());
        ASSERT_EQ(store.pendingSalvageReports().size(), 1);
        // Every row is recovered: only the header was lost.
        EXPECT_EQ(store.pendingSalvageReports().first().lost, 0);
        EXPECT_EQ(store.objects(QStringLiteral("Translation")).count(), kTranslations);
        EXPECT_EQ(
            Settings(store.objectForPrimaryKey(QStringLiteral("Settings"), 1)).recentlyLanguages().size(), 3);
    }
}

TEST(ObjectStoreSalvage, DamageAnywhereNeverStopsTheOpenAndTheReportTellsWhatWasKept) {
    QTemporaryDir pristineDir;
    const QString pristine = filledStore(pristineDir);
    const qint64 size = QFileInfo(pristine).size();
    // 1500 translations plus 3 languages, 3 modes, 3 voices and 1 settings: 1510.
    constexpr int kObjects = kTranslations + 3 + 3 + 3 + 1;
    // Fixed seed, so every round's damage repeats from run to run.
    std::mt19937 random(2024);
    for (int round = 0; round < 16; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        ASSERT_TRUE(QFile::copy(pristine, path));
        // Cut short anywhere, or a few bytes to a few pages of noise anywhere (the first pages more often).
        const int kind = round % 4;
        qint64 at = 0;
        if (kind == 0) {
            // Cut point anywhere in [0, size).
            at = static_cast<qint64>(random() % static_cast<quint32>(size));
            QFile file(path);
            ASSERT_TRUE(file.resize(at));
        } else {
            // Round 5 is kind 1: 16 bytes at a random offset below 8192. From round 8 on, the
            // offset leaves room for the whole length before the end.
            const int length = kind == 1 ? 16 : (kind == 2 ? kPageSize : 3 * kPageSize);
            at = round < 8 ? random() % (2 * kPageSize)
                           : static_cast<qint64>(random() % static_cast<quint32>(size - length));
            overwrite(path, at, randomBytes(length, static_cast<unsigned>(random())));
        }
        SCOPED_TRACE(QStringLiteral("round %1: %2 at %3").arg(round).arg(kind).arg(at).toStdString());
        Reported reported;
        ObjectStore store = ObjectStore::open(configuration(path));
        ASSERT_FALSE(store.isNull());
        // Open saw nothing. The check's result is ignored because it only marks damage for the
        // reopen that follows.
        if (store.pendingSalvageReports().isEmpty()) {
            store.checkIntegrity();
            store = ObjectStore();
            store = ObjectStore::open(configuration(path));
            ASSERT_FALSE(store.isNull());
        }
        // Objects of all five classes the store now holds.
        int held = 0;
        for (const char *cls : {"Translation", "Language", "Voice", "Mode", "Settings"})
            held += store.objects(QString::fromLatin1(cls)).count();
        const QList<SalvageReport> reports = store.pendingSalvageReports();
        if (reports.isEmpty()) {
            // Damage SQLite cannot see (inside a text) leaves every object in place.
            EXPECT_EQ(held, kObjects);
            continue;
        }
        // The report's kept count equals what the store actually holds.
        EXPECT_EQ(reports.first().kept, held);
        // When every class was read and counted, kept and lost add up to exactly 1510. Otherwise
        // their sum can fall short.
        if (reports.first().unreadable.isEmpty() && reports.first().uncounted.isEmpty()) {
            EXPECT_EQ(reports.first().kept + reports.first().lost, kObjects);
        } else {
            EXPECT_LE(reports.first().kept + reports.first().lost, kObjects);
        }
        // Noise inside a page can change a text SQLite still reads; a file cut short never does.
        if (kind == 0) {
            for (const Object &t : store.objects(QStringLiteral("Translation")).toList()) {
                const qint64 id = t.value(QStringLiteral("idTranslation")).toLongLong();
                ASSERT_EQ(t.value(QStringLiteral("originalText")).toString(), textOf(id)) << id;
            }
        }
        // Whatever was lost, the store still accepts a write.
        EXPECT_FALSE(store.write([](Transaction &tx) {
            tx.create(QStringLiteral("Translation"), {{QStringLiteral("idTranslation"), kTranslations + 1}});
        }));
    }
}

// Counted from the counts the file kept, else said to be of unknown number, never "0 lost".
TEST(ObjectStoreSalvage, ObjectsOfAClassThatCouldNotBeReadCountAsLost) {
    // The translation table and the indexes whose pages are destroyed.
    const QStringList history = {"Translation", "Translation.pk.idTranslation", "Translation.link.languageFrom",
                                 "Translation.link.languageTo"};
    // Each case gives the trees to destroy, the expected lost count, and text the last message
    // must contain.
    const QList<std::tuple<const char *, QStringList, qint64, const char *>> cases = {
        {"the history and its indexes", history, kTranslations, "10 objects kept, 1500 lost"},
        {"the history, its indexes and the counts", history + QStringList{"$classRows"}, 0,
         "10 objects kept, an unknown number lost (nothing of Translation could be read)"},
    };
    for (const auto &[name, trees, lost, logged] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = filledStore(dir);
        // Every leaf and interior page of each tree gets noise seeded by its page number.
        for (const QString &tree : trees)
            for (const char *type : {"leaf", "internal"})
                for (qint64 page : pagesOf(path, tree, type))
                    overwritePage(path, page, static_cast<unsigned>(page));
        Reported reported;
        ObjectStore store = ObjectStore::open(configuration(path));
        // A truthy result means the check found damage that open had not. Releasing and reopening
        // then salvages.
        if (store.checkIntegrity()) {
            store = ObjectStore(); // salvaged at the next open
            store = ObjectStore::open(configuration(path));
        }
        const QList<SalvageReport> reports = store.pendingSalvageReports();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.first().lost, lost);
        // A class nothing could be read from is listed as unreadable only when it could not be
        // counted, that is, when lost is 0.
        EXPECT_EQ(reports.first().unreadable.isEmpty(), lost > 0);
        // Checks the last message the store reported.
        EXPECT_TRUE(reported.message.contains(QLatin1String(logged))) << reported.message.toStdString();
    }
}

// Three commits of another program left in the WAL, as a kill leaves them. SQLite reads the WAL up to
// its first frame that fails and drops the rest without a word: a commit dropped so is kept aside and
// told once; a last frame that was never finished loses nothing and is not.
TEST(ObjectStoreSalvage, AWalWhoseCommitsDoNotAllReadIsKeptAsideAndToldOnce) {
    // 24 + 4096 = 4120 bytes per WAL frame: a 24-byte frame header before each page.
    constexpr qint64 kFrame = 24 + kPageSize;
    // Where 16 bytes of the WAL are overwritten (from its end when negative), whether it is told, what is
    // read.
    const std::tuple<const char *, qint64, bool, qint64> cases[] = {
        {"a sound WAL", 0, false, 3},
        {"the first frame damaged", 32 + 24 + 200, true, 0},
        {"the header damaged", 16, true, 0},
        {"the last frame never finished", -kFrame + 200, false, 2},
    };
    // Each case gets a new folder, WAL and damage.
    for (const auto &[name, at, told, kept] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite")),
                      wal = path + QStringLiteral("-wal");
        // The temporary store closes at the end of this statement, with every page in the file.
        ObjectStore::open(configuration(path)); // made and shaped, every page in the file
        for (const char *sql : {"INSERT INTO Translation (idTranslation) VALUES (1)",
                                "INSERT INTO Translation (idTranslation) VALUES (2)",
                                "INSERT INTO Translation (idTranslation) VALUES (3)"})
            execRaw(path, sql, false);
        if (at != 0)
            overwrite(wal, at > 0 ? at : QFileInfo(wal).size() + at, QByteArray(16, 'x'));
        QFile damaged(wal);
        ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
        // WAL bytes before any open. The copy kept aside must match them.
        const QByteArray walBytes = damaged.readAll();
        // Opening twice must give the same count and one report, with no new copies, so the second
        // open salvages nothing again.
        for (int open = 1; open <= 2; ++open) {
            ObjectStore store = ObjectStore::open(configuration(path));
            EXPECT_EQ(store.objects(QStringLiteral("Translation")).count(), kept);
            const QList<SalvageReport> reports = store.pendingSalvageReports();
            ASSERT_EQ(reports.size(), told ? 1 : 0);
            // The file and its WAL, copied once.
            ASSERT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).size(),
                      told ? 2 : 0);
            // With no report, value(0) gives a default report with an empty movedTo, and the check
            // below short-circuits on !told.
            QFile keptWal(reports.value(0).movedTo + QStringLiteral("-wal"));
            EXPECT_TRUE(!told || (reports.first().lostUncounted && keptWal.open(QIODevice::ReadOnly) &&
                                  keptWal.readAll() == walBytes));
        }
    }
}
