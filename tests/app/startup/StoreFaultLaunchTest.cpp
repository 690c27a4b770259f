#include "LaunchTestSupport.h"

#include "core/QVStoreConfiguration.h"
#include "startup/QVSystemLaunchDependencies.h"
#include "platform/AppPaths.h"
#include "platform/CrashReporter.h"
#include "platform/store/Store.h"
#include "ui/window/QVMWindowNotice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace launchtest;

namespace {

// The application's real store opening; everything else recorded.
class RealStoreDependencies : public RecordingDependencies {
public:
    using RecordingDependencies::RecordingDependencies;
    QVStoreOpening migrationRealm() override {
        record("migrationRealm");
        return system.migrationRealm();
    }
    void acknowledgeSalvageReports() override {
        record("acknowledgeSalvageReports");
        system.acknowledgeSalvageReports();
    }
    void checkpointStore() override {
        record("checkpointStore");
        system.checkpointStore();
    }
    QVSystemLaunchDependencies system;
};

class StoreFaultLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        platform::AppPaths::setRoot(root.path());
        platform::CrashReporter::setShared(reporter);
    }
    void TearDown() override {
        platform::ObjectStore::resetDefaultStore();
        platform::AppPaths::setRoot(QString());
        platform::CrashReporter::setShared(nullptr);
    }
    QString storePath() const {
        return QDir(platform::AppPaths::ensure(platform::AppPaths::state())).filePath("default.sqlite");
    }
    static QByteArray fileHash(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    }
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

TEST_F(StoreFaultLaunchTest, ADamagedStoreIsRepairedTheUserToldOnceInTheWindowAndTheLaunchGoesOn) {
    const auto noise = [this] {
        QByteArray garbage(8 * 4096, '\0');
        QRandomGenerator generator(11);
        for (char &byte : garbage)
            byte = char(generator.bounded(256));
        QFile file(storePath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    };
    // A history written over time, then the file cut to a third (a full disk, a copy cut short).
    const auto cutHistory = [this] {
        {
            platform::StoreConfiguration configuration = QVStoreConfiguration::defaultConfiguration();
            configuration.path = storePath();
            const platform::ObjectStore store = platform::ObjectStore::open(configuration);
            for (int id = 1; id <= 300; ++id) {
                EXPECT_FALSE(store.write([id](platform::Transaction &tx) {
                    tx.create("QVTranslationRealm", {{"idTranslation", id}, {"originalText", "text"}});
                }));
            }
        }
        QFile file(storePath());
        EXPECT_TRUE(file.resize(file.size() / 3));
    };
    const std::pair<const char *, std::function<void()>> cases[] = {{"noise over the whole file", noise},
                                                                    {"a history cut to a third", cutHistory}};
    for (const auto &[name, damage] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir caseRoot;
        platform::AppPaths::setRoot(caseRoot.path());
        damage();
        QFile damaged(storePath());
        ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
        const QByteArray bytes = damaged.readAll();
        damaged.close();
        RealStoreDependencies *deps = nullptr;
        ASSERT_TRUE(launch(&deps));
        // Told in the window, without a box to dismiss.
        EXPECT_TRUE(deps->notices.isEmpty());
        const auto *line = delegate->windowController()->window()->statusBar()->findChild<QLabel *>(
            QVMWindowNotice::kObjectName);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->text().startsWith(AppDelegate::kSalvageLossTitle)) << line->text().toStdString();
        // The damaged file survives aside, byte for byte, and the notice names it.
        const QStringList aside =
            QDir(platform::AppPaths::state()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(line->text().contains(aside.first()));
        QFile moved(QDir(platform::AppPaths::state()).filePath(aside.first()));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), bytes);
        // The new store works.
        EXPECT_FALSE(platform::ObjectStore::defaultStore().isNull());

        // The next launch does not tell it again.
        delegate.reset();
        platform::ObjectStore::resetDefaultStore();
        ASSERT_TRUE(launch(&deps));
        EXPECT_FALSE(delegate->windowController()->window()->statusBar()->findChild<QLabel *>(
            QVMWindowNotice::kObjectName));
        delegate.reset();
        platform::ObjectStore::resetDefaultStore();
    }
}

TEST_F(StoreFaultLaunchTest, AStoreFromANewerVersionIsExplainedAndLeftUntouched) {
    {
        platform::StoreConfiguration newer = QVStoreConfiguration::defaultConfiguration();
        newer.path = storePath();
        newer.schemaVersion = QVStoreConfiguration::kSchemaVersion + 1;
        platform::Error error;
        const platform::ObjectStore store = platform::ObjectStore::open(newer, &error);
        ASSERT_FALSE(store.isNull()) << error.localizedDescription().toStdString();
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
    EXPECT_EQ(fileHash(storePath()), before);
    EXPECT_TRUE(
        QDir(platform::AppPaths::state()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).isEmpty());
    EXPECT_FALSE(calls.contains("makeMainWindowController"));
}

TEST_F(StoreFaultLaunchTest, AfterAQuitTheFileAloneHoldsTheHistoryAndItsWalNothing) {
    RealStoreDependencies *deps = nullptr;
    ASSERT_TRUE(launch(&deps));
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    ASSERT_FALSE(store.write([](platform::Transaction &tx) {
        tx.create("QVTranslationRealm", {{"idTranslation", 7}, {"originalText", "kept"}});
    }));
    delegate->applicationWillTerminate();
    // What a crash right after the quit, or a -wal lost with it, would leave.
    EXPECT_EQ(QFileInfo(storePath() + "-wal").size(), 0);
    const QString alone = QDir(root.path()).filePath("alone.sqlite");
    ASSERT_TRUE(QFile::copy(storePath(), alone));
    platform::StoreConfiguration configuration = QVStoreConfiguration::defaultConfiguration();
    configuration.path = alone;
    const platform::ObjectStore copy = platform::ObjectStore::open(configuration);
    EXPECT_EQ(copy.objectForPrimaryKey("QVTranslationRealm", 7).value("originalText").toString(),
              QString("kept"));
}
