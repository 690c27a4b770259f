/*
 * Tests DJLocalizationSystem against a temporary resources folder of .lproj directories holding
 * .strings tables, with user defaults and the crash reporter pointed into the fixture. The tests
 * cover how a code is matched to a folder, what happens after a failed change (cleared custom
 * language, a locale-based language, one non-fatal report), how storyboard tables merge, and
 * lookup fallback to English and then to the key. They also cover a stored language at creation,
 * foreign bundles, damaged tables and Qt's own catalogues. SetUp redirects storage and the
 * resource path before any test creates a system. TearDown reloads the shared system and sets Qt's
 * catalogues back to English.
 */
#include "RecordingCrashReporter.h"
#include "core/localization/DJLocalizationSystem.h"
#include "core/localization/QVLocalizedString.h"
#include "core/localization/QVQtCatalogues.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Localization : public ::testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir can fail to create its folder; every path below depends on it.
        ASSERT_TRUE(m_dir.isValid());
        // Defaults go to a file in the temporary folder first, so a language stored by another run
        // cannot reach a system built in these tests.
        platform::UserDefaults::setStorageFile(m_dir.filePath(QStringLiteral("defaults.ini")));
        write("en", "Localizable",
              "\"_loc_error\" = \"Something failed\";\n\"_loc_only_en\" = \"English only\";");
        write("de", "Localizable", "\"_loc_error\" = \"Fehler\";");
        // Portuguese and Farsi exist only under regional folders, so the codes "pt" and "fa" must
        // be matched to pt-PT and fa-IR.
        write("pt-PT", "Localizable", "\"_loc_error\" = \"Erro\";");
        write("fa-IR", "Localizable", "\"_loc_error\" = \"خطا\";");
        // Main and Settings both define "shared", and InfoPlist defines "title" again; the merge
        // test checks which one wins and that InfoPlist is left out.
        write("de", "Main", "\"title\" = \"Haupt\";\n\"shared\" = \"from Main\";");
        write("de", "Settings", "\"shared\" = \"from Settings\";");
        write("de", "InfoPlist", "\"title\" = \"never merged\";");
        // Set after the tables are written, so a system created afterwards finds every folder
        // already in place.
        platform::Bundle::setResourcePath(m_dir.path());
        m_reporter = std::make_shared<RecordingCrashReporter>();
        // Makes the recording reporter the shared one, so non-fatal reports made during a test
        // land in m_reporter->records.
        platform::CrashReporter::setShared(m_reporter);
    }
    // Clears the shared reporter and resource path, then reloads the shared system so it no longer
    // holds this folder's tables, and returns Qt's texts to English.
    void TearDown() override {
        platform::CrashReporter::setShared(nullptr);
        platform::Bundle::setResourcePath(QString());
        DJLocalizationSystem::shared().reload();
        QVQtCatalogues::follow(QStringLiteral("en"));
    }

    // Creates <lang>.lproj/<table>.strings under the temporary folder and replaces any earlier
    // content; a failed open aborts only this helper, as gtest fatal assertions do in void
    // functions.
    void write(const char *lang, const char *table, const char *content) {
        const QString folder = m_dir.filePath(QString::fromLatin1(lang) + QStringLiteral(".lproj"));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QString::fromLatin1(table) + QStringLiteral(".strings")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    int nonFatalCount() {
        int count = 0;
        for (const auto &record : m_reporter->records)
            count +=
                record.domain == QStringLiteral("NonFatal Localization error: no bundle found, resetting!");
        return count;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<RecordingCrashReporter> m_reporter;
};

// "pt" opens pt-PT.lproj while language() still answers "pt"; "de_AT" has no folder of its own and
// uses de.lproj while keeping "de_AT" as the custom language; none of these counts as a failure.
TEST_F(Localization, FallbackFoldersForPortugueseFarsiAndRegionalCodes) {
    DJLocalizationSystem system;
    system.setLanguage(QStringLiteral("pt"));
    EXPECT_TRUE(system.bundlePath().endsWith(QStringLiteral("pt-PT.lproj")));
    EXPECT_EQ(system.localizedStringForKey(QStringLiteral("_loc_error"), QString()), QStringLiteral("Erro"));
    EXPECT_EQ(system.language(), QStringLiteral("pt"));

    system.setLanguage(QStringLiteral("fa"));
    EXPECT_TRUE(system.bundlePath().endsWith(QStringLiteral("fa-IR.lproj")));

    system.setLanguage(QStringLiteral("de_AT"));
    EXPECT_TRUE(system.bundlePath().endsWith(QStringLiteral("de.lproj")));
    EXPECT_EQ(system.language(), QStringLiteral("de_AT"));
    EXPECT_EQ(system.customLanguage(), QStringLiteral("de_AT"));
    EXPECT_EQ(nonFatalCount(), 0);
}

// Starts from a working "de", then with the default locale at de_AT asks for "xx", which has no
// folder: the custom language is cleared, language() falls back to the locale's "de", and exactly
// one report is added.
TEST_F(Localization, UnknownLanguageResetsToMainBundleAndReportsOnce) {
    DJLocalizationSystem system;
    system.setLanguage(QStringLiteral("de"));
    const int before = nonFatalCount();
    // Captures the current default locale so it can be restored after the override.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_AT")));
    system.setLanguage(QStringLiteral("xx"));
    EXPECT_TRUE(system.customLanguage().isEmpty());
    EXPECT_EQ(system.language(), QStringLiteral("de"));
    QLocale::setDefault(saved);
    EXPECT_EQ(nonFatalCount(), before + 1);
    // The storyboard table keeps what the last good language loaded.
    EXPECT_EQ(system.localizedStoryboardStringForKey(QStringLiteral("title"), QString()),
              QStringLiteral("Haupt"));
}

// C and POSIX locales, with or without a codeset, give "en"; any other locale gives its language
// part, e.g. pt_BR → "pt" and fr_CA.UTF-8 → "fr".
TEST_F(Localization, AfterAFailedChangeTheLanguageIsTheLocalesOrEnglishWhenItHasNone) {
    const struct {
        QLocale locale;
        const char *language;
    } cases[] = {
        {QLocale::c(), "en"},
        {QLocale(QStringLiteral("C.UTF-8")), "en"},
        {QLocale(QStringLiteral("POSIX")), "en"},
        {QLocale(QStringLiteral("pt_BR")), "pt"},
        {QLocale(QStringLiteral("fr_CA.UTF-8")), "fr"},
    };
    const QLocale saved;
    DJLocalizationSystem system;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        // Setting "de" first makes each "xx" a change away from a working language, so every case
        // goes through the failure path.
        system.setLanguage(QStringLiteral("de"));
        system.setLanguage(QStringLiteral("xx"));
        EXPECT_TRUE(system.customLanguage().isEmpty());
        EXPECT_EQ(system.language(), QString::fromLatin1(c.language));
    }
    QLocale::setDefault(saved);
}

TEST_F(Localization, CodesThatAreNotLocaleIdentifiersNeverNameAFolder) {
    DJLocalizationSystem system;
    // Path parts, an empty code, a folder suffix and a space are all rejected, leaving no custom
    // language.
    for (const char *bad : {"../en", "de/../en", "", "en.lproj", "d e"}) {
        system.setLanguage(QString::fromLatin1(bad));
        EXPECT_TRUE(system.customLanguage().isEmpty()) << bad;
    }
    // Script subtags joined with a hyphen and regions joined with an underscore both count as
    // valid codes.
    EXPECT_TRUE(DJLocalizationSystem::isValidLanguageCode(QStringLiteral("zh-Hans")));
    EXPECT_TRUE(DJLocalizationSystem::isValidLanguageCode(QStringLiteral("en_GB")));
}

TEST_F(Localization, SameLanguageTwiceDoesNothingTheSecondTime) {
    DJLocalizationSystem system;
    system.setLanguage(QStringLiteral("de"));
    // Overwrites Main.strings on disk after "de" has been loaded.
    write("de", "Main", "\"title\" = \"changed on disk\";");
    // The same code again does not reload, so the old "Haupt" stays until loadTables() reads the
    // tables again.
    system.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(system.localizedStoryboardStringForKey(QStringLiteral("title"), QString()),
              QStringLiteral("Haupt"));
    system.loadTables();
    EXPECT_EQ(system.localizedStoryboardStringForKey(QStringLiteral("title"), QString()),
              QStringLiteral("changed on disk"));
}

TEST_F(Localization, StoryboardTablesMergeWithoutLocalizableAndInfoPlistLastTableWins) {
    DJLocalizationSystem system;
    system.setLanguage(QStringLiteral("de"));
    const auto strings = system.storyboardStrings();
    // Settings is merged after Main, so its "shared" replaces Main's; the Localizable keys are not
    // part of the storyboard strings.
    EXPECT_EQ(strings.value(QStringLiteral("shared")), QStringLiteral("from Settings"));
    EXPECT_EQ(strings.value(QStringLiteral("title")), QStringLiteral("Haupt"));
    EXPECT_FALSE(strings.contains(QStringLiteral("_loc_error")));
    // A key missing from every storyboard table returns the given default.
    EXPECT_EQ(system.localizedStoryboardStringForKey(QStringLiteral("absent"), QStringLiteral("fallback")),
              QStringLiteral("fallback"));
}

TEST_F(Localization, LookupFallsBackToEnglishThenToTheKeyWithoutSwitchingLanguage) {
    DJLocalizationSystem &shared = DJLocalizationSystem::shared();
    // Reload drops whatever an earlier test left in the process-wide instance.
    shared.reload();
    shared.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(QVLocalizedString(QStringLiteral("_loc_error")), QStringLiteral("Fehler"));
    // German lacks this key, so the English table answers it; a key found nowhere comes back
    // unchanged, and neither lookup changes the language or the folder.
    EXPECT_EQ(QVLocalizedString(QStringLiteral("_loc_only_en")), QStringLiteral("English only"));
    EXPECT_EQ(QVLocalizedString(QStringLiteral("_loc_nowhere")), QStringLiteral("_loc_nowhere"));
    EXPECT_EQ(shared.customLanguage(), QStringLiteral("de"));
    EXPECT_TRUE(shared.bundlePath().endsWith(QStringLiteral("de.lproj")));
}

TEST_F(Localization, StoredLanguageIsAppliedAtCreation) {
    // The system reads this key when it is constructed; the key is removed afterwards so later
    // systems start without it.
    platform::UserDefaults::standard().setObject(QStringLiteral("pt"),
                                                 QStringLiteral("kUserDefaultAppLanguage"));
    DJLocalizationSystem system;
    EXPECT_EQ(system.customLanguage(), QStringLiteral("pt"));
    EXPECT_EQ(system.localizedStringForKey(QStringLiteral("_loc_error"), QString()), QStringLiteral("Erro"));
    platform::UserDefaults::standard().removeObject(QStringLiteral("kUserDefaultAppLanguage"));
}

// A foreign bundle has a de.lproj folder and a Localizable.strings file at its root.
TEST_F(Localization, ForeignBundleUsesItsFolderOfTheChosenLanguage) {
    QTemporaryDir other;
    QDir().mkpath(other.filePath(QStringLiteral("de.lproj")));
    QFile de(other.filePath(QStringLiteral("de.lproj/Localizable.strings")));
    ASSERT_TRUE(de.open(QIODevice::WriteOnly));
    de.write("\"k\" = \"deutsch\";");
    de.close();
    QFile base(other.filePath(QStringLiteral("Localizable.strings")));
    ASSERT_TRUE(base.open(QIODevice::WriteOnly));
    base.write("\"k\" = \"base\";");
    base.close();

    DJLocalizationSystem system;
    system.setLanguage(QStringLiteral("de"));
    // With "de" chosen, the bundle's own de.lproj answers.
    EXPECT_EQ(system.localizedStringForKey(QStringLiteral("k"), QString(), QString(), other.path()),
              QStringLiteral("deutsch"));
    system.setLanguage(QStringLiteral("pt"));
    // The bundle has no folder for "pt", so its root table answers; a key found in neither table
    // returns the value argument "v".
    EXPECT_EQ(system.localizedStringForKey(QStringLiteral("k"), QString(), QString(), other.path()),
              QStringLiteral("base"));
    EXPECT_EQ(
        system.localizedStringForKey(QStringLiteral("missing"), QStringLiteral("v"), QString(), other.path()),
        QStringLiteral("v"));
}

} // namespace

TEST_F(Localization, DamagedTableKeepsEntriesBeforeTheFaultAndIsReported) {
    // The second entry has an unclosed comment: the entry before it still loads, and the damage is
    // reported exactly once.
    write("pt-PT", "Localizable", "\"_loc_error\" = \"Erro\";\n\"_loc_ok\" = \"OK\" /* never closed");
    DJLocalizationSystem system;
    system.setLanguage(QStringLiteral("pt"));
    EXPECT_EQ(system.localizedStringForKey(QStringLiteral("_loc_error"), QString()), QStringLiteral("Erro"));
    int reports = 0;
    for (const auto &record : m_reporter->records)
        reports += record.domain == QStringLiteral("NonFatal Localization table damaged");
    EXPECT_EQ(reports, 1);
}

// Qt's own texts (file dialogs, context menus, standard buttons) change with the interface
// language, a live switch included, and a language whose catalogues are missing leaves none
// of the one before.
TEST_F(Localization, QtsOwnTextsFollowTheInterfaceLanguage) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without Qt's German catalogue the expected German texts cannot appear, so the test is
    // skipped.
    if (!QFile::exists(QDir(folder).filePath(QStringLiteral("qtbase_de.qm"))))
        GTEST_SKIP() << "Qt's catalogues are not installed (qt6-translations-l10n)";
    const auto qt = [](const char *context, const char *text) {
        return QCoreApplication::translate(context, text);
    };
    // English, then German, then English again, so the last case shows that no German text remains
    // after switching back.
    const struct {
        const char *language;
        const char *lookIn, *undo, *fileName;
    } cases[] = {
        {"en", "Look in:", "&Undo", "File &name:"},
        {"de", "Suchen in:", "&R\u00fcckg\u00e4ngig", "Datei&name:"},
        {"en", "Look in:", "&Undo", "File &name:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        DJLocalizationSystem::shared().setLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(qt("QFileDialog", "Look in:"), QString::fromUtf8(c.lookIn));
        EXPECT_EQ(qt("QWidgetTextControl", "&Undo"), QString::fromUtf8(c.undo));
        EXPECT_EQ(qt("QFileDialog", "File &name:"), QString::fromUtf8(c.fileName));
    }
    QTemporaryDir empty;
    // With a folder that has no catalogues, follow() loads nothing and returns an empty list, and
    // Qt's texts fall back to their English source strings rather than keeping German.
    EXPECT_TRUE(QVQtCatalogues::follow(QStringLiteral("de"), empty.path()).isEmpty());
    EXPECT_EQ(qt("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}
