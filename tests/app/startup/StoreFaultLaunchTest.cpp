/*
 * Launches the application delegate against the real store code inside a temporary application
 * root, with every other launch dependency only recorded, and checks how startup treats a store
 * file it cannot use. Before each test the fixture points AppPaths at the temporary directory and
 * installs a recording crash reporter. Afterwards it resets the default store, the root and the
 * reporter so the next test starts from nothing. One case fills the store file with seeded random
 * bytes and expects the launch to repair it and show a notice in the window once. The other writes
 * a store with a schema version above the application's and expects the launch to stop with the
 * file untouched.
 */
#include "LaunchTestSupport.h"

#include "core/QVStoreConfiguration.h"
#include "startup/QVSystemLaunchDependencies.h"
#include "platform/AppPaths.h"
#include "platform/CrashReporter.h"
#include "platform/store/Store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace launchtest;

namespace {

// The application's real store opening; everything else recorded.
class RealStoreDependencies : public RecordingDependencies {
public:
    using RecordingDependencies::RecordingDependencies;
    // Recorded in the shared call list, then passed to the system dependencies, so the launch
    // opens, repairs or refuses the actual file on disk.
    QVStoreOpening migrationRealm() override {
        record("migrationRealm");
        return system.migrationRealm();
    }
    // Forwarded as well as recorded, so the acknowledgement reaches the real system instead of
    // stopping at the recorder.
    void acknowledgeSalvageReports() override {
        record("acknowledgeSalvageReports");
        system.acknowledgeSalvageReports();
    }
    // Default-constructed system dependencies that both overrides forward to.
    QVSystemLaunchDependencies system;
};

class StoreFaultLaunchTest : public ::testing::Test {
protected:
    // The assertion stops the test before AppPaths is pointed at a directory that was never
    // created.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        platform::AppPaths::setRoot(root.path());
        platform::CrashReporter::setShared(reporter);
    }
    void TearDown() override {
        // The default store is reset before the root is cleared, so the next test opens its own
        // store instead of this one.
        platform::ObjectStore::resetDefaultStore();
        platform::AppPaths::setRoot(QString());
        platform::CrashReporter::setShared(nullptr);
    }
    // The store file the launch opens, in the state directory under the current root.
    QString storePath() const {
        return QDir(platform::AppPaths::ensure(platform::AppPaths::state())).filePath("default.sqlite");
    }
    // Returns an empty array when the file cannot be opened, which the newer-store test asserts
    // against before comparing hashes.
    static QByteArray fileHash(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    }
    // The delegate takes ownership of the dependencies, and `out` keeps a raw pointer for reading
    // notices. That pointer is valid only while `delegate` lives, and assigning a new delegate
    // destroys the previous one.
    bool launch(RealStoreDependencies **out) {
        auto deps = std::make_unique<RealStoreDependencies>(&calls);
        *out = deps.get();
        delegate = std::make_unique<AppDelegate>(std::move(deps), QStringLiteral("user"));
        return delegate->applicationDidFinishLaunching();
    }

    QTemporaryDir root;
    QStringList calls;
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<RecordingCrashReporter> reporter = std::make_shared<RecordingCrashReporter>();
};

} // namespace

TEST_F(StoreFaultLaunchTest, ADamagedStoreIsRepairedTheUserToldOnceAndTheLaunchGoesOn) {
    // 8 × 4096 = 32768 bytes. The fixed seed 11 gives the same garbage on every run.
    QByteArray garbage(8 * 4096, '\0');
    QRandomGenerator generator(11);
    for (char &byte : garbage)
        byte = char(generator.bounded(256));
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    RealStoreDependencies *deps = nullptr;
    ASSERT_TRUE(launch(&deps));
    EXPECT_TRUE(deps->notices.isEmpty()); // told in the window, not in a box
    ASSERT_TRUE(noticeLine(*delegate));
    // The damaged file survives aside, byte for byte, and the notice names it.
    const QStringList aside =
        QDir(platform::AppPaths::state()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
    // Exactly one file is set aside.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(noticeLine(*delegate)->text().contains(aside.first()));
    QFile moved(QDir(platform::AppPaths::state()).filePath(aside.first()));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), garbage);
    // The new store works.
    EXPECT_FALSE(platform::ObjectStore::defaultStore().isNull());

    // The next launch does not tell it again.
    delegate.reset();
    // Resetting the default store makes the second launch open the repaired file again instead of
    // reusing the first launch's store.
    platform::ObjectStore::resetDefaultStore();
    calls.clear();
    ASSERT_TRUE(launch(&deps));
    EXPECT_FALSE(noticeLine(*delegate));
}

TEST_F(StoreFaultLaunchTest, AStoreFromANewerVersionIsExplainedAndLeftUntouched) {
    {
        platform::StoreConfiguration newer = QVStoreConfiguration::defaultConfiguration();
        newer.path = storePath();
        // One above the application's own schema version, so the file counts as written by a later
        // build.
        newer.schemaVersion = QVStoreConfiguration::kSchemaVersion + 1;
        platform::Error error;
        const platform::ObjectStore store = platform::ObjectStore::open(newer, &error);
        ASSERT_FALSE(store.isNull()) << error.localizedDescription().toStdString();
        // A false result from `write` means success here. The record gives the file content to
        // hash.
        ASSERT_FALSE(store.write([](platform::Transaction &tx) {
            tx.create("QVLanguageRealm", {{"localeIdentifier", "en_GB"}});
        }));
    }
    const QByteArray before = fileHash(storePath());
    ASSERT_FALSE(before.isEmpty());
    RealStoreDependencies *deps = nullptr;
    EXPECT_FALSE(launch(&deps));
    ASSERT_EQ(deps->notices.size(), 1);
    EXPECT_EQ(deps->notices.first().title, AppDelegate::kNewerStoreTitle);
    EXPECT_TRUE(deps->notices.first().text.contains(storePath()));
    // The SHA-256 hashes match, so the refused file was left byte for byte as it was.
    EXPECT_EQ(fileHash(storePath()), before);
    EXPECT_TRUE(
        QDir(platform::AppPaths::state()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).isEmpty());
    // The launch stopped before it built the main window.
    EXPECT_FALSE(calls.contains("makeMainWindowController"));
}
