/*
 * Checks how the offline packages service decides whether translation and recognition packages are
 * usable. The inputs are a catalogue from storeCatalogue, download records from markDownloaded and
 * empty files created by touch. SetUp stores an English record with locale en_GB. TearDown clears
 * the language-name and demo-tool lookups so a lambda set in one test does not carry into the
 * next. Each check returns a platform::Error that is null when the package is usable. Otherwise it
 * carries domain "com.translator", a numeric code and a localized message that message() rebuilds.
 */
#include "PackageTestStore.h"

#include "core/models/QVPackageFolders.h"
#include "services/offline/QVOfflinePackagesService.h"

#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVSettingsService.h"

#include "platform/Format.h"

namespace {

// Returns the localized text for the key. A non-empty name is formatted into it, and an empty name
// returns the text unchanged for keys without a placeholder.
QString message(const char *key, const QString &name = {}) {
    const QString text = QVLocalizedString(QString::fromLatin1(key));
    return name.isEmpty() ? text : platform::format(text, name);
}

} // namespace

// The checks against the stored catalogue and the files under Caches.
class OfflinePackagesServiceTest : public PackageStoreTest {
protected:
    void SetUp() override {
        PackageStoreTest::SetUp();
        write([](platform::Transaction &tx) {
            tx.createOrUpdate(
                QVLanguageRealm::storeClassName(),
                {{"localeIdentifier", "en_GB"}, {"languageName", "English"}, {"languageString", "en"}});
        });
    }
    void TearDown() override {
        QVOfflinePackagesService::setLanguageNameLookup({});
        QVOfflinePackagesService::setDemoToolLookup({});
        PackageStoreTest::TearDown();
    }
    // Creates the four model files at the paths the language record reports, for both directions.
    // Together with the download record, these files turn the "de" translation check from -204
    // into a null error.
    void installTranslationFiles(const QString &code) {
        const QVLanguageRealm language = QVLanguageRealm::languageWithCode(code);
        touch(language.pathOfflinePackageEngModelFrom());
        touch(language.pathOfflinePackageLangModelFrom());
        touch(language.pathOfflinePackageEngModelTo());
        touch(language.pathOfflinePackageLangModelTo());
    }
    // A fatal assertion here returns only from this helper, so a null error fails the test while
    // the caller keeps going.
    static void expectError(const platform::Error &error, qint64 code, const QString &description) {
        ASSERT_FALSE(error.isNull());
        EXPECT_EQ(error.domain(), QStringLiteral("com.translator"));
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.localizedDescription(), description);
    }
};

// Where to get a package: Settings, and for the demo's language the installed demo tool's command.
TEST_F(OfflinePackagesServiceTest, TranslationCheckTellsMissingFromNotDownloaded) {
    // A path with a blank is quoted, so the command can be pasted as it stands.
    QVOfflinePackagesService::setDemoToolLookup([] { return QStringLiteral("/q/my demo"); });
    // The leading space separates this suffix from the message before it. It is expected only
    // while the demo-tool lookup returns a path.
    const QString demo =
        " " + message("_loc_err_offline_demo_package",
                      "'/q/my demo' make --output ~/de.zip && '/q/my demo' install --archive ~/de.zip");
    // No catalogue: the language is not supported offline, until a catalogue offers its package.
    expectError(QVOfflinePackagesService::checkOfflinePackageForLanguage("de"), -202,
                message("_loc_err_language_supporting_offline", "German") + " " +
                    message("_loc_err_offline_package_get") + demo);
    // With the catalogue stored, "de" moves from -202 to -204. "it" stays at -202, is named by its
    // raw code and gets no demo suffix.
    storeCatalogue();
    expectError(QVOfflinePackagesService::checkOfflinePackageForLanguage("it"), -202, // no translation kind
                message("_loc_err_language_supporting_offline", "it"));
    expectError(QVOfflinePackagesService::checkOfflinePackageForLanguage("de"), -204,
                message("_loc_err_offline_package_downloaded", "German") + demo);
    // The download record without the model files still yields -204. The emptied tool lookup drops
    // the demo suffix.
    markDownloaded("models/de.zip");                                       // the record alone is not enough
    QVOfflinePackagesService::setDemoToolLookup([] { return QString(); }); // the tool not installed
    expectError(QVOfflinePackagesService::checkOfflinePackageForLanguage("de"), -204,
                message("_loc_err_offline_package_downloaded", "German"));
    installTranslationFiles("de");
    EXPECT_TRUE(QVOfflinePackagesService::checkOfflinePackageForLanguage("de").isNull());

    // The lambda ignores its argument, so "fr" is named by the lookup's fixed value instead of the
    // catalogue.
    QVOfflinePackagesService::setLanguageNameLookup(
        [](const QString &) { return QStringLiteral("Französisch"); });
    expectError(QVOfflinePackagesService::checkOfflinePackageForLanguage("fr"), -204,
                message("_loc_err_offline_package_downloaded", "Französisch"));
    // damagedError formats the name it is given into the message, with no lookup.
    EXPECT_EQ(QVOfflinePackagesService::damagedError("de", "Deutsch").localizedDescription(),
              message("_loc_err_offline_package_damaged", "Deutsch"));
}

TEST_F(OfflinePackagesServiceTest, RecognitionCheckNeedsTheRecordAndTheDataFolder) {
    storeCatalogue();
    // This is the data file that the final case creates under the tesseract unpack folder.
    const QString data = QDir(QVPackageFolders::unpackFolderForType("tesseract")).filePath("deu.traineddata");
    struct Case {
        const char *name;
        const char *code;
        std::function<void()> prepare;
        std::optional<QString> error;
    };
    // The cases run in order and share state. The record from the fourth case is still present
    // when the fifth touches the data file. A catalogued language with no recognition package,
    // "fr", passes.
    const QList<Case> cases = {
        {"language not in the catalogue", "xx", [] {}, message("_loc_err_supporting_offline_recognize")},
        {"no recognition package listed", "fr", [] {}, std::nullopt},
        {"listed, not downloaded", "de", [] {}, message("_loc_err_offline_tesseract")},
        {"downloaded, data missing", "de", [this] { markDownloaded("ocr/deu.zip"); },
         message("_loc_err_offline_tesseract")},
        {"installed", "de", [&] { touch(data); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const platform::Error error = QVOfflinePackagesService::checkTesseractPackageForLanguage(c.code);
        if (c.error)
            expectError(error, -202, *c.error);
        else
            EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    }
}

TEST_F(OfflinePackagesServiceTest, SettingsPairNeedsBothPackagesSourceFirst) {
    storeCatalogue();
    markDownloaded("models/de.zip");
    installTranslationFiles("de");
    struct Case {
        const char *from;
        const char *to;
        std::optional<qint64> code;
        std::optional<qint64> pairRule;
    };
    // code is the expected result of the selected-pair check, and pairRule is the expected result
    // of checkOfflineOnlyFromIntoEng. Every failing pair reports French, whichever side it is on.
    // de_DE to de_DE passes both checks even without an English side.
    const QList<Case> cases = {
        {"en_GB", "de_DE", std::nullopt, std::nullopt},
        {"de_DE", "en_GB", std::nullopt, std::nullopt},
        {"en_GB", "en_GB", std::nullopt, std::nullopt},
        {"en_GB", "fr_FR", -204, std::nullopt},
        {"fr_FR", "de_DE", -204, -202},
        {"de_DE", "fr_FR", -204, -202},
        {"de_DE", "de_DE", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.from, c.to).toStdString());
        // Both setters must return a falsy result. catalogueLanguage turns each locale into the
        // stored language passed to them.
        ASSERT_FALSE(QVSettingsService::setLanguageFrom(catalogueLanguage(c.from)));
        ASSERT_FALSE(QVSettingsService::setLanguageTo(catalogueLanguage(c.to)));
        const platform::Error error = QVOfflinePackagesService::checkOfflinePackagesForSelectedLanguages();
        if (c.code) {
            expectError(error, *c.code, message("_loc_err_offline_package_downloaded", "French"));
        } else {
            EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        }
        const platform::Error rule = QVOfflinePackagesService::checkOfflineOnlyFromIntoEng();
        if (c.pairRule) {
            expectError(rule, *c.pairRule, message("_loc_err_language_supporting_only_from_into_eng"));
        } else {
            EXPECT_TRUE(rule.isNull());
        }
    }
}
