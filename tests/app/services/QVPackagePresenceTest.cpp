/*
 * Checks when the German translation package counts as installed, using the paths a language
 * record derives under Caches/LanguagePacks, the four tokenizer files that both directions need,
 * and a downloaded translation record in the store. The fixture stores the catalogue first. Each
 * test then touches files and marks records through the PackageStoreTest helpers before it asks
 * isOfflinePackage or the folder helpers. The last two tests run QVPackageWatch, which posts a
 * change notification after each read of the folders. They check that lost store records are
 * rebuilt from the installed folders, and that a read taken before a delete does not restore the
 * deleted package.
 */
#include "PackageTestStore.h"

#include "services/offline/QVOfflinePackagesService.h"
#include "services/packages/QVPackageDownloadManager.h"
#include "support/EventLoop.h"

#include "core/models/QVPackageFolders.h"

#include "platform/NotificationCenter.h"

// On-disk presence of the German translation package.
class PackagePresenceTest : public PackageStoreTest {
protected:
    // The catalogue has to be in the store before catalogueLanguage can look up de_DE, so the base
    // setup and storeCatalogue come first.
    void SetUp() override {
        PackageStoreTest::SetUp();
        storeCatalogue();
        german = catalogueLanguage("de_DE");
    }
    // Writes the English and German tokenizer models of both directions and nothing else, so the
    // later tests can remove exactly one of these four and see the package stop counting.
    void installFiles() {
        touch(german.pathOfflinePackageEngModelFrom());
        touch(german.pathOfflinePackageLangModelFrom());
        touch(german.pathOfflinePackageEngModelTo());
        touch(german.pathOfflinePackageLangModelTo());
    }
    QVLanguageRealm german;
};

// Pins the layout: en-de holds the from-English direction and de-en the to-English one, each with
// an en and a de tokenizer model, while the dictionary file sits beside those folders in
// opennmt-desktop.
TEST_F(PackagePresenceTest, PathsFollowTheCachesLayout) {
    const QString packs = platform::AppPaths::caches() + QStringLiteral("/LanguagePacks/");
    EXPECT_EQ(german.typePackage(), QStringLiteral("opennmt-desktop"));
    EXPECT_EQ(german.folderPath(), packs + QStringLiteral("opennmt-desktop"));
    EXPECT_EQ(german.pathOfflinePackageDirFromEng(), packs + QStringLiteral("opennmt-desktop/en-de"));
    EXPECT_EQ(german.pathOfflinePackageDirToEng(), packs + QStringLiteral("opennmt-desktop/de-en"));
    EXPECT_EQ(german.pathOfflinePackageEngModelFrom(),
              packs + QStringLiteral("opennmt-desktop/en-de/en.spm.model"));
    EXPECT_EQ(german.pathOfflinePackageLangModelFrom(),
              packs + QStringLiteral("opennmt-desktop/en-de/de.spm.model"));
    EXPECT_EQ(german.pathOfflinePackageEngModelTo(),
              packs + QStringLiteral("opennmt-desktop/de-en/en.spm.model"));
    EXPECT_EQ(german.pathOfflinePackageLangModelTo(),
              packs + QStringLiteral("opennmt-desktop/de-en/de.spm.model"));
    EXPECT_EQ(german.patchOfflinePDictionaryToEng(),
              packs + QStringLiteral("opennmt-desktop/de-en.desktop.pt"));
    // Tesseract data unpacks one level deeper, into tessdata, while wordnet unpacks straight into
    // the dictionary folder.
    EXPECT_EQ(QVPackageFolders::unpackFolderForType(QStringLiteral("tesseract")),
              packs + QStringLiteral("tesseract/tessdata"));
    EXPECT_EQ(QVPackageFolders::unpackFolderForType(QStringLiteral("wordnet")),
              QVPackageFolders::dictionaryFolder());
    EXPECT_EQ(QVPackageFolders::dictionaryFolder(), packs + QStringLiteral("wordnet"));
    EXPECT_EQ(QVPackageFolders::ocrDataFolder(), packs + QStringLiteral("tesseract"));
}

// Only the URL's last file name is kept, and it goes directly into Caches. A URL that ends in a
// slash or in .. gives no file name and so an empty path.
TEST_F(PackagePresenceTest, ArchivesLandDirectlyInCaches) {
    EXPECT_EQ(QVPackageFolders::archivePathForUrl(package("models/de.zip").packageUrl()),
              platform::AppPaths::caches() + QStringLiteral("/de.zip"));
    EXPECT_TRUE(
        QVPackageFolders::archivePathForUrl(QStringLiteral("http://127.0.0.1:9/v2/static/")).isEmpty());
    EXPECT_TRUE(QVPackageFolders::archivePathForUrl(QStringLiteral("http://127.0.0.1:9/a/..")).isEmpty());
}

// Files plus a downloaded record is the one combination that counts as installed, both through the
// record and through the folder helper for code "de".
TEST_F(PackagePresenceTest, InstalledWithRecordAndBothDirectionsComplete) {
    installFiles();
    markDownloaded("models/de.zip");
    EXPECT_TRUE(german.isOfflinePackage());
    EXPECT_TRUE(QVPackageFolders::isTranslationPackageInstalled(store, QStringLiteral("de")));
    // A standalone record answers from the default store.
    EXPECT_TRUE(QVLanguageRealm::languageWithLocaleIdentifier("de_DE", "German", "", "de", "", "", "")
                    .isOfflinePackage());
}

// Each pass reinstalls all four files and then removes one, so every file is tested alone, and the
// failure message names the missing path.
TEST_F(PackagePresenceTest, NotInstalledWhenAnyTokenizerOfEitherDirectionIsMissing) {
    markDownloaded("models/de.zip");
    const QStringList files = {german.pathOfflinePackageEngModelFrom(),
                               german.pathOfflinePackageLangModelFrom(),
                               german.pathOfflinePackageEngModelTo(), german.pathOfflinePackageLangModelTo()};
    for (const QString &missing : files) {
        installFiles();
        ASSERT_TRUE(QFile::remove(missing));
        EXPECT_FALSE(german.isOfflinePackage()) << missing.toStdString();
    }
    installFiles();
    // Removing the whole de-en folder covers a direction missing as a folder, not just as a file.
    ASSERT_TRUE(QDir(german.pathOfflinePackageDirToEng()).removeRecursively());
    EXPECT_FALSE(german.isOfflinePackage());
}

// French gets no files at all, so it has to stay uninstalled whatever records exist.
TEST_F(PackagePresenceTest, NotInstalledWithoutADownloadedTranslationRecord) {
    installFiles();
    EXPECT_FALSE(german.isOfflinePackage()); // stored, not downloaded
    markDownloaded("ocr/deu.zip");
    EXPECT_FALSE(german.isOfflinePackage()); // a downloaded package of another kind
    EXPECT_FALSE(catalogueLanguage("fr_FR").isOfflinePackage());
}

// Records lost (a salvaged or emptied store) come back from the installed folders: at start and by the watch.
TEST_F(PackagePresenceTest, InstalledFoldersGiveBackLostRecords) {
    // reads counts the watch's change notifications. Each case waits for the count to grow before
    // it checks, so the check follows the watch's latest read.
    int reads = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        QVPackageWatch::kChangedNotification, [&](const QVariantMap &) { ++reads; });
    // Removes en-de and leaves de-en, so only one direction remains.
    const auto oneDirection = [this] { QDir(german.pathOfflinePackageDirFromEng()).removeRecursively(); };
    // A change after every record went, whether a start (else the watch) sees it, and the outcome.
    const std::tuple<const char *, std::function<void()>, bool, bool> cases[] = {
        {"installed under the watch", [this] { installFiles(); }, false, true},
        {"records lost while closed", [] {}, true, true},
        {"the catalogue's record not marked", [this] { storeCatalogue(); }, true, true},
        {"one direction missing", oneDirection, true, false},
    };
    // The first start and its first notification come before any case, so each case's before count
    // is taken from a watch that has already read the folders once.
    QVPackageWatch::shared().start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return reads > 0; }));
    for (const auto &[name, change, start, installed] : cases) {
        SCOPED_TRACE(name);
        const int before = reads;
        // Every case begins with no package or language-package records, so anything found
        // afterwards was rebuilt from the folders.
        write([&](platform::Transaction &tx) {
            tx.removeAll(QVPackagesRealm::storeClassName());
            tx.removeAll(QVLanguagePackageRealm::storeClassName());
        });
        change();
        // When start is false, the notification can only come from the running watch noticing the
        // change. When it is true, start does a fresh read.
        if (start)
            QVPackageWatch::shared().start();
        ASSERT_TRUE(qvtest::waitUntil([&] { return reads > before; }));
        // The test expects a null result exactly when the case should end installed.
        EXPECT_EQ(QVOfflinePackagesService::checkOfflinePackageForLanguage("de").isNull(), installed);
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// A record rebuilt from the folders gives way to the catalogue's (one text model, downloaded); a read
// of the folders made before a delete and applied after it brings nothing back.
TEST_F(PackagePresenceTest, RestoredRecordsJoinTheCatalogueAndNeverUndoADelete) {
    const QString folder = QVPackageFolders::folderForType("opennmt-desktop");
    // Counts the opennmt-desktop records for German. A rebuilt record left beside the catalogue's
    // record would make the count 2.
    const auto deskModels = [&] {
        return store.objects(QVLanguagePackageRealm::storeClassName())
            .filter(platform::Key("type") == "opennmt-desktop" && platform::Key("languageCode") == "de");
    };
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted after the read" : "every record lost, the catalogue fetched after");
        installFiles();
        // The scan is taken before the delete, so in the second pass restoreRecords applies a read
        // that is older than the delete.
        const QVPackageWatch::Scan read = QVPackageWatch::scan(folder);
        if (deleted)
            QVPackageDownloadManager::sharedManager().deletePackage(package("models/de.zip"));
        write([](platform::Transaction &tx) { tx.removeAll(QVLanguagePackageRealm::storeClassName()); });
        ASSERT_FALSE(QVPackageWatch::restoreRecords(store, read));
        // Storing the catalogue after the restore has to merge with any rebuilt record, leaving
        // exactly one German text model. That model stays downloaded only when no delete came
        // between the scan and the restore.
        storeCatalogue();
        EXPECT_EQ(deskModels().count(), 1);
        EXPECT_EQ(package("models/de.zip").isDownloaded(), !deleted);
    }
}
