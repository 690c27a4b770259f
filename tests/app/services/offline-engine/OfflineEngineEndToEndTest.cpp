// The whole offline road with the real engine: packages made by the package
// maker, installed through the package download manager into a store opened
// with the application's configuration, then translated through the bridge.
#include "PackageInstall.h"
#include "app/services/ZipMaker.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"

#include "services/offline/QVMSynaptraService.h"
#include "services/offline/QVOfflinePackagesService.h"
#include "services/offline/QVOnDemandTranslationEngine.h"
#include "services/packages/QVPackageDownloadManager.h"
#include "core/models/QVPackageFolders.h"
#include "core/models/QVPackagesMapper.h"
#include "core/models/QVPackagesRealm.h"

#include "core/QVStoreConfiguration.h"
#include "core/models/QVLanguageRealm.h"
#include "core/settings/QVSettingsService.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include <sys/resource.h>
#include <time.h>

namespace {

// Collects one translation callback. It is held by shared_ptr so the callback can outlive the
// waiting scope, and count lets tests wait for the first call.
struct Answer {
    int count = 0;
    QString text;
    platform::Error error;
};

// A "Vm...:" figure of this process, in bytes.
quint64 statusBytes(const QByteArray &field) {
    // Returns 0 when the file cannot be opened, as it does for a missing field.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Lines read like "VmSize:   2048 kB". The number after the colon is in kB, so the shift by 10
    // turns 2048 into 2097152 bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toULongLong() << 10;
    return 0;
}

// CPU time used by all threads of the process, in seconds, joining the seconds and nanoseconds
// parts.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Returns the non-empty lines of a UTF-8 text file, or an empty list when it cannot be read.
QStringList tableLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Each test gets a fresh temporary directory as the application root. TearDown drops the bridge,
// then resets the default store, then clears the root.
class OfflineEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Every application path resolves under the temporary directory from here on, so stores
        // and installed packages land there and vanish with it.
        platform::AppPaths::setRoot(home.path());
    }
    void TearDown() override {
        bridge.reset();
        platform::ObjectStore::resetDefaultStore();
        platform::AppPaths::setRoot(QString());
    }

    // Configures the default store under the current root, checks its schema version, and writes
    // three languages keyed by locale identifier. A failed assertion returns early and leaves the
    // store unset.
    void openStore() {
        const platform::Error error = QVStoreConfiguration::configureDefaultStore();
        ASSERT_FALSE(error) << error.localizedDescription().toStdString();
        store = platform::ObjectStore::defaultStore();
        ASSERT_EQ(store.schemaVersion(), 112u);
        // write returns an error value, so false means the languages were stored.
        ASSERT_FALSE(store.write([](platform::Transaction &tx) {
            for (const auto &[locale, name, code] :
                 {std::tuple{"en_GB", "English", "en"}, std::tuple{"de_DE", "German", "de"},
                  std::tuple{"fr_FR", "French", "fr"}})
                tx.createOrUpdate(
                    QVLanguageRealm::storeClassName(),
                    {{"localeIdentifier", locale}, {"languageName", name}, {"languageString", code}});
        }));
    }
    // Looks a language up by locale identifier. It needs openStore first.
    QVLanguageRealm lang(const char *locale) const {
        return QVLanguageRealm(
            store.objectForPrimaryKey(QVLanguageRealm::storeClassName(), QString::fromLatin1(locale)));
    }
    // Lists the package in the catalogue and installs the made archive the way a download does.
    void install(const QString &code, const QString &madeArchive) {
        // Records a fatal failure here when the helper hit one, since a fatal assertion inside a
        // helper only returns from the helper.
        ASSERT_NO_FATAL_FAILURE(qvtest::installPackageArchive(store, code, code, madeArchive));
    }
    // Needs a bridge. Waits up to 120 s for the first callback and returns the answer even on
    // timeout, so the caller's comparison shows the empty text.
    std::shared_ptr<Answer> translate(const QString &text, const char *from, const char *to) {
        auto answer = std::make_shared<Answer>();
        bridge->translateFromText(text, lang(from), lang(to),
                                  [answer](const QString &t, const platform::Error &e) {
                                      ++answer->count;
                                      answer->text = t;
                                      answer->error = e;
                                  });
        // A busy machine runs a model slowly: allow for it.
        EXPECT_TRUE(qvtest::waitUntil([&] { return answer->count > 0; }, 120000));
        // Printed only when the callback reported an error.
        EXPECT_TRUE(answer->error.isNull()) << answer->error.localizedDescription().toStdString();
        return answer;
    }

    // Runs the demo installer on the made demo package (or another archive); its standard output.
    QString runInstaller(const QString &root = {}, const QString &archive = QStringLiteral(DEMO_FIXTURE "/de.zip"),
                         int expectedStatus = 0) {
        // The installer runs as a separate process. QV_HOME points it at the given root, or at
        // this test's home when none is given, so it and the test share the same files.
        QProcess installer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QV_HOME", root.isEmpty() ? home.path() : root);
        installer.setProcessEnvironment(environment);
        installer.start(QStringLiteral(DEMO_TOOL), {"install", "--archive", archive});
        // On timeout this check fails, and the reads below return whatever output was produced.
        EXPECT_TRUE(installer.waitForFinished(120000));
        EXPECT_EQ(installer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(installer.exitCode(), expectedStatus) << installer.readAllStandardError().toStdString();
        return QString::fromUtf8(installer.readAllStandardOutput());
    }

    // Removed with all its contents when the fixture is destroyed.
    QTemporaryDir home;
    platform::ObjectStore store;
    std::unique_ptr<QVMSynaptraService> bridge;
};

// Two packages are installed, and the bridge loads one per slot for the German to French pair.
TEST_F(OfflineEngineTest, InstalledPackagesTranslateThroughBothSlots) {
    openStore();
    install("de", QStringLiteral(ENGINE_FIXTURES "/de.zip"));
    install("fr", QStringLiteral(ENGINE_FIXTURES "/fr.zip"));
    EXPECT_TRUE(lang("de_DE").isOfflinePackage());
    EXPECT_TRUE(lang("fr_FR").isOfflinePackage());

    bridge = std::make_unique<QVMSynaptraService>(std::make_unique<QVOnDemandTranslationEngine>());
    // Sets the pair before translating. The slot order is checked below.
    bridge->setFromLanguage(lang("de_DE"), lang("fr_FR"));
    // The expected text is the fixture engine's word-for-word output, including lowercase.
    EXPECT_EQ(translate("hallo welt. katze", "de_DE", "fr_FR")->text, QStringLiteral("bonjour monde. chat"));
    EXPECT_EQ(bridge->firstPairLang(), QStringLiteral("de"));
    EXPECT_EQ(bridge->secondPairLang(), QStringLiteral("fr"));
    // Each slot also serves the one-step pairs it holds.
    EXPECT_EQ(translate("hund", "de_DE", "en_GB")->text, QStringLiteral("dog"));
    EXPECT_EQ(translate("hello world", "en_GB", "fr_FR")->text, QStringLiteral("bonjour monde"));

    // The reverse pair reloads both slots.
    bridge->setFromLanguage(lang("fr_FR"), lang("de_DE"));
    EXPECT_EQ(translate("chien chat", "fr_FR", "de_DE")->text, QStringLiteral("hund katze"));
}

// The installer reports a fresh install, then reports an existing one without redoing it. The
// installed package must then work through the store and settings.
TEST_F(OfflineEngineTest, DemoPackageInstallsOnceAndTranslatesWordByWord) {
    const QString made = QStringLiteral(DEMO_FIXTURE "/de.zip");
    EXPECT_TRUE(runInstaller().contains("installed the English-German demo package"));
    EXPECT_TRUE(QFile::exists(made)); // the made package stays for the next run
    // The second run finds the package installed and says so.
    EXPECT_TRUE(runInstaller().contains("installed already"));

    openStore();
    const QVLanguageRealm german = lang("de_DE");
    EXPECT_TRUE(german.isOfflinePackage());
    // The setters return an error value, so false means the language was saved.
    ASSERT_FALSE(QVSettingsService::setLanguageFrom(lang("en_GB")));
    ASSERT_FALSE(QVSettingsService::setLanguageTo(german));
    const platform::Error check = QVOfflinePackagesService::checkOfflinePackagesForSelectedLanguages();
    EXPECT_TRUE(check.isNull()) << check.localizedDescription().toStdString();
    // Takes the first package record in the store and checks it is marked as the demo, in both
    // version and local name.
    const QVLanguagePackageRealm package(store.objects(QVLanguagePackageRealm::storeClassName()).first());
    EXPECT_TRUE(package.version().contains("demo"));
    EXPECT_TRUE(package.localName().contains("Demo"));

    // Three entries of each table make a sentence that translates word by word.
    auto sentence = [](const QString &table) {
        QStringList source, target;
        for (const QString &line : tableLines(table).mid(0, 3)) {
            source.append(line.section('\t', 0, 0));
            target.append(line.section('\t', 1, 1));
        }
        return std::make_pair(source.join(' '), target.join(' '));
    };
    const auto [german3, english3] = sentence(QStringLiteral(DEMO_FIXTURE "/words/de-en.words"));
    const auto [english4, german4] = sentence(QStringLiteral(DEMO_FIXTURE "/words/en-de.words"));
    // Without these checks, a missing table would compare two empty strings and pass.
    ASSERT_FALSE(german3.isEmpty());
    ASSERT_FALSE(english4.isEmpty());

    bridge = std::make_unique<QVMSynaptraService>(std::make_unique<QVOnDemandTranslationEngine>());
    bridge->setFromLanguage(lang("de_DE"), lang("en_GB"));
    EXPECT_EQ(translate(german3, "de_DE", "en_GB")->text, english3);
    // Reverses the pair, since translatedTextFromText below is given no languages.
    bridge->setFromLanguage(lang("en_GB"), german);
    auto answer = std::make_shared<Answer>();
    bridge->translatedTextFromText(english4, [answer](const QString &t, const platform::Error &e) {
        ++answer->count;
        answer->text = t;
        answer->error = e;
    });
    ASSERT_TRUE(qvtest::waitUntil([&] { return answer->count > 0; }, 120000));
    // Prints the error text only when the result differs.
    EXPECT_EQ(answer->text, german4) << answer->error.localizedDescription().toStdString();
}

// The tool's install is the way back from a damaged demo package; it leaves a sound one alone.
TEST_F(OfflineEngineTest, DemoInstallerReplacesADamagedDemoPackage) {
    // The German to-English model file. Its bytes after a fresh install are the reference for both
    // rounds.
    const QString model = QDir(QVPackageFolders::translationFolderToEnglish("de")).filePath("saved_model.pt");
    const auto read = [&] {
        QFile file(model);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(runInstaller().contains("installed the English-German demo package"));
    const QByteArray sound = read();
    // Two rounds. Untouched, the installer says "installed already". With the model cut to the two
    // bytes "PK", it reinstalls. Either way the model ends byte-identical to the fresh one.
    for (const auto &[damaged, said] :
         {std::pair(false, "installed already"), std::pair(true, "installing it again")}) {
        SCOPED_TRACE(said);
        QFile cut(model);
        // Short-circuit evaluation means nothing is touched in the undamaged round.
        ASSERT_TRUE(!damaged ||
                    (QFile::remove(model) && cut.open(QIODevice::WriteOnly) && cut.write("PK") == 2));
        // Closing flushes the two bytes before the installer reads the file. It does nothing in
        // the undamaged round, where the file was never opened.
        cut.close();
        EXPECT_TRUE(runInstaller().contains(said));
        EXPECT_EQ(read(), sound);
    }
}

// Archives that lie are refused with a message, never a crash, and the installed demo stays; the
// tool leaves no settings folder.
TEST_F(OfflineEngineTest, DemoInstallerRefusesLyingArchivesAndKeepsTheInstalledDemo) {
    EXPECT_TRUE(runInstaller().contains("installed the English-German demo package"));
    const QString folder = QVPackageFolders::folderForType(QVPackageFolders::kTranslationType);
    // Concatenates both direction models. A missing file adds "missing", so a removed model also
    // changes the result.
    const auto installed = [&] {
        QByteArray all;
        for (const char *name : {"de-en/saved_model.pt", "en-de/saved_model.pt"}) {
            QFile file(QDir(folder).filePath(name));
            all += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
        }
        return all;
    };
    const QByteArray before = installed();
    // A file beside the packages with the bytes an escaping entry holds.
    QFile outside(QDir(folder).filePath("../escaped.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly) && outside.write("escaped") == 7);
    outside.close();
    const QString escaping = home.filePath("escaping.zip");
    // The escaping archive is the demo archive plus one entry whose path climbs two folders up
    // with "..".
    ASSERT_TRUE(QFile::copy(QStringLiteral(DEMO_FIXTURE "/de.zip"), escaping));
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(escaping).constData(), 0, &error);
    ASSERT_TRUE(zip);
    // freep is 0, so libzip does not free the literal.
    zip_source_t *source = zip_source_buffer(zip, "escaped", 7, 0);
    ASSERT_GE(zip_file_add(zip, "de-en/../../escaped.txt", source, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);
    const QString claiming = home.filePath("claiming.zip");
    // A single stored entry whose header claims 100 << 30 = 107374182400 bytes but holds the four
    // bytes "tiny".
    ASSERT_TRUE(makeZipClaiming(claiming, "de-en/saved_model.pt", quint64(100) << 30, "tiny"));

    // Each archive must make the installer exit with status 1 and leave both models
    // byte-identical.
    for (const QString &archive : {escaping, claiming}) {
        SCOPED_TRACE(archive.toStdString());
        EXPECT_FALSE(runInstaller({}, archive, 1).contains("installed already"));
        EXPECT_EQ(installed(), before);
    }
    // The installer must not create a settings folder under the home.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("config")));
}

// Words found in the demo tables are translated, and everything else is kept as written. The
// output must hold neither U+FFFD nor U+2047.
TEST_F(OfflineEngineTest, DemoTranslatesWordsWithUmlautsAndKeepsEveryScript) {
    EXPECT_TRUE(runInstaller().contains("installed the English-German demo package"));
    openStore();
    bridge = std::make_unique<QVMSynaptraService>(std::make_unique<QVOnDemandTranslationEngine>());
    struct Case {
        const char *from, *to;
        QString text, expected;
    };
    const QList<Case> cases = {
        {"de_DE", "en_GB", QStringLiteral("Die Tür ist grün"), QStringLiteral("The door is green")},
        {"de_DE", "en_GB", QStringLiteral("Das Mädchen 👋🏽"), QStringLiteral("The girl 👋🏽")},
        {"de_DE", "en_GB", QStringLiteral("Tür Привет café"), QStringLiteral("door Привет café")},
        {"de_DE", "en_GB", QStringLiteral("grün γάτα 世界。"), QStringLiteral("green γάτα 世界。")},
        {"en_GB", "de_DE", QStringLiteral("The door 🎉 Καλημέρα"), QStringLiteral("Die Tür 🎉 Καλημέρα")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The pair is set per case, since the cases run in both directions.
        bridge->setFromLanguage(lang(c.from), lang(c.to));
        const QString translated = translate(c.text, c.from, c.to)->text;
        EXPECT_EQ(translated, c.expected);
        EXPECT_FALSE(translated.contains(QChar(0xFFFD)));
        EXPECT_FALSE(translated.contains(QChar(0x2047)));
    }
}

// Two cases, each under its own root. The catalogue lists German with a translation and an OCR
// package. The installer adds the demo as a third entry only when no real package is installed,
// and it never touches a real package's files.
TEST_F(OfflineEngineTest, DemoInstallerJoinsTheCatalogueAndNeverReplacesARealPackage) {
    struct Case {
        const char *name;
        bool realInstalled;
    };
    for (const Case &c :
         {Case{"catalogue fetched, nothing installed", false}, Case{"real package installed", true}}) {
        SCOPED_TRACE(c.name);
        const QString root = home.filePath(c.realInstalled ? "real" : "catalogue");
        // A new root gives this case its own store and package folders.
        platform::AppPaths::setRoot(root);
        openStore();
        // Builds one catalogue entry of the given type and download URL.
        const auto item = [](const char *type, const char *url) {
            return QVariantMap{{"lang", "de"},
                               {"local_lang", "Deutsch"},
                               {"type", type},
                               {"version", "1"},
                               {"model", QVariantMap{{"size", 1048576}, {"url", url}}}};
        };
        QByteArray realModel;
        // Installs the real archive and keeps its tokenizer bytes, to compare after the installer
        // has run.
        if (c.realInstalled) {
            install("de", QStringLiteral(ENGINE_FIXTURES "/de.zip"));
            QFile model(QDir(QVPackageFolders::translationFolderToEnglish("de")).filePath("en.spm.model"));
            ASSERT_TRUE(model.open(QIODevice::ReadOnly));
            realModel = model.readAll();
        }
        // Writes both catalogue entries, and returns an error value that must be false.
        ASSERT_FALSE(QVPackagesMapper::createRealmObject(
            {item("opennmt-desktop", "models/de.zip"), item("tesseract", "ocr/deu.zip")}));
        // Releases this process's store before the installer process uses the same root. The store
        // is reopened below.
        platform::ObjectStore::resetDefaultStore();

        const QString said = runInstaller(root);
        EXPECT_TRUE(said.contains(c.realInstalled ? "installed already"
                                                  : "installed the English-German demo package"))
            << said.toStdString();

        openStore();
        const QVPackagesRealm german(store.objectForPrimaryKey(QVPackagesRealm::storeClassName(), "de"));
        ASSERT_FALSE(german.isNull());
        EXPECT_EQ(german.localName().toStdString(), "Deutsch");
        QStringList types;
        for (const platform::Object &object : german.packages().toList()) {
            const QVLanguagePackageRealm package(object);
            // Marks demo versions with a "+demo" suffix, so the joined list shows where the demo
            // was added.
            types.append(package.type() + (package.version().contains("demo") ? "+demo" : ""));
        }
        EXPECT_EQ(types.join(' ').toStdString(), c.realInstalled
                                                     ? "opennmt-desktop tesseract"
                                                     : "opennmt-desktop tesseract opennmt-desktop+demo");
        // In both cases the German translation package passes the check, whether it came from the
        // real archive or the demo.
        EXPECT_TRUE(QVOfflinePackagesService::checkOfflinePackageForLanguage("de").isNull());
        // The OCR package is listed and not installed: the check still says so.
        EXPECT_EQ(QVOfflinePackagesService::checkTesseractPackageForLanguage("de").code(), -202);
        // The real package's tokenizer must still hold the bytes read before the installer ran.
        if (c.realInstalled) {
            QFile model(QDir(QVPackageFolders::translationFolderToEnglish("de")).filePath("en.spm.model"));
            ASSERT_TRUE(model.open(QIODevice::ReadOnly));
            EXPECT_EQ(model.readAll(), realModel);
        }
        // Releases the store before the next case switches roots.
        platform::ObjectStore::resetDefaultStore();
    }
}

// In a process of its own (the limit stays with it): a memory limit that leaves the engine far
// less room than it needs, set once the demo package is installed.
TEST_F(OfflineEngineTest, DISABLED_TranslateUnderALowMemoryLimit) {
    // Gtest skips this test by default. The test below runs it in a child process.
    EXPECT_TRUE(runInstaller().contains("installed the English-German demo package"));
    openStore();
    bridge = std::make_unique<QVMSynaptraService>(std::make_unique<QVOnDemandTranslationEngine>());
    // Any QV_TEST_LIMIT other than "data" limits the address space.
    const bool data = qEnvironmentVariable("QV_TEST_LIMIT") == QLatin1String("data");
    const int resource = data ? RLIMIT_DATA : RLIMIT_AS;
    rlimit limit{};
    ASSERT_EQ(getrlimit(resource, &limit), 0);
    // The soft limit is the current size plus 512 << 20 bytes. For example, a VmSize of 2 GiB
    // gives a limit of 2.5 GiB.
    limit.rlim_cur = statusBytes(data ? "VmData" : "VmSize") + (quint64(512) << 20);
    ASSERT_EQ(setrlimit(resource, &limit), 0);

    // The second attempt checks that a failed translation leaves the engine able to fail the same
    // way again, rather than hanging.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto answer = std::make_shared<Answer>();
        bridge->translateFromText(QStringLiteral("Die Tür ist grün"), lang("de_DE"), lang("en_GB"),
                                  [answer](const QString &, const platform::Error &e) {
                                      ++answer->count;
                                      answer->error = e;
                                  });
        // Thirty seconds, against 120 s for a normal translation, so an engine stuck retrying
        // fails here.
        ASSERT_TRUE(qvtest::waitUntil([&] { return answer->count > 0; }, 30000))
            << "the translation never ended";
        EXPECT_EQ(answer->error.localizedDescription(),
                  QStringLiteral("Offline translation needs more memory than this program is allowed."));
        EXPECT_EQ(answer->error.userInfo().value(QStringLiteral("CodeONMT")).toInt(), 8);
    }
    // Told, not spun on: nothing of the engine keeps a core busy afterwards.
    const double before = processCpuSeconds();
    qvtest::spin(1000);
    EXPECT_LT(processCpuSeconds() - before, 0.5);
    bridge.reset();
}

// Runs the disabled test in a child once per limit kind. "address space" falls to the non-data
// branch and sets RLIMIT_AS.
TEST(OfflineEngineLimits, ALowMemoryLimitEndsTheTranslationAtOnceWithOneMessage) {
    for (const char *limit : {"address space", "data"}) {
        SCOPED_TRACE(limit);
        auto child =
            qvtest::startChildTest(QStringLiteral("OfflineEngineTest.DISABLED_TranslateUnderALowMemoryLimit"),
                                   {{"QV_TEST_LIMIT", limit}});
        // Waits up to 120 s for the child and expects a non-empty result from finishChild.
        EXPECT_FALSE(qvtest::finishChild(*child, 120000).isEmpty());
    }
}
