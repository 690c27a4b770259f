/*
 * Exercises QVPackageUnpacker on zip archives written by makeZip, with AppPaths rooted in a fresh
 * temporary folder for each test so that every package folder starts absent. Each install writes
 * the archive to one path and unpacks it into its type's unpack folder. The tests then compare
 * snapshots of file contents, look for leftover .unpack-* staging folders, and read the version
 * word from each direction's saved_model.pt. The cases cover replacing one language beside
 * another, bad archives that fail with a typed error and keep the old package, stale stages, links
 * placed at the staging spot, a child process killed at each step followed by finishInterrupted,
 * size limits, and folder permissions.
 */
#include "ZipMaker.h"

#include "core/models/QVPackageFolders.h"
#include "services/packages/QVPackageUnpacker.h"
#include "services/packages/QVPackageWatch.h"
#include "support/EventLoop.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kTranslation = QString::fromLatin1(QVPackageFolders::kTranslationType);

// Every file under the folder as readers find it, by relative path, with its contents.
QMap<QString, QByteArray> snapshot(const QString &folder) {
    QMap<QString, QByteArray> files;
    // Links are followed so the snapshot shows what a reader would open. A file that cannot be
    // opened is still recorded, with "?" as its contents, so it shows up in comparisons.
    QDirIterator it(folder, QDir::Files | QDir::System,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

// Takes the list by value and removes every item with that name, leaving the caller's list as it
// was.
QList<ZipItem> without(QList<ZipItem> items, const QString &name) {
    items.erase(
        std::remove_if(items.begin(), items.end(), [&](const ZipItem &item) { return item.name == name; }),
        items.end());
    return items;
}

QList<ZipItem> with(QList<ZipItem> items, const ZipItem &extra) {
    items.append(extra);
    return items;
}

// The version of the German package a reader finds in each direction ("1", "2", ...).
std::pair<QString, QString> germanVersions() {
    // The version is the last space-separated word of saved_model.pt, so "model de-en 2" gives
    // "2". A missing file gives an empty string, which means two missing directions compare as
    // equal.
    const auto versionIn = [](const QString &folder) {
        QFile model(QDir(folder).filePath("saved_model.pt"));
        return model.open(QIODevice::ReadOnly) ? QString::fromUtf8(model.readAll()).section(' ', -1)
                                               : QString();
    };
    return {versionIn(QVPackageFolders::translationFolderFromEnglish("de")),
            versionIn(QVPackageFolders::translationFolderToEnglish("de"))};
}

// The package's files written as plain folders, as an earlier version or a copy by hand left them.
void writePlainFolders(const QList<ZipItem> &items) {
    // Writes straight into the translation folder with no staging, so the result looks like files
    // placed by something other than this unpacker. A failed ASSERT only returns from this helper.
    const QDir folder(QVPackageFolders::folderForType(kTranslation));
    for (const ZipItem &item : items) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder.filePath(item.name)).absolutePath()));
        QFile file(folder.filePath(item.name));
        // A folder item needs only its path made. A file item needs an open and a write that does
        // not fail, and a write of zero bytes counts as success.
        ASSERT_TRUE(item.kind == ZipItem::Folder ||
                    (file.open(QIODevice::WriteOnly) && file.write(item.data) >= 0));
    }
}

} // namespace

// Unpacking archives made here into a private Caches folder.
class PackageUnpackerTest : public ::testing::Test {
protected:
    // Rooting AppPaths in the temporary folder puts Caches, and so every package folder, under it.
    // All installs in one test reuse the same archive path.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        platform::AppPaths::setRoot(home.path());
        archive = home.filePath("package.zip");
    }
    // Both settings are static and would otherwise carry over into the next test.
    void TearDown() override {
        QVPackageUnpacker::setFreeSpaceFunction({});
        platform::AppPaths::setRoot(QString());
    }

    // The request carries the archive path, the type's unpack folder, the type and the language
    // code. When placed is given, it receives the names of the folders the unpacker put in place.
    platform::Error unpack(const QString &type, const QString &code, QStringList *placed = nullptr) {
        return QVPackageUnpacker::unpack({archive, QVPackageFolders::unpackFolderForType(type), type, code},
                                         placed);
    }
    platform::Error install(const QList<ZipItem> &items, const QString &code,
                            const QString &type = kTranslation) {
        EXPECT_TRUE(makeZip(archive, items));
        return unpack(type, code);
    }
    // Any hidden .unpack-* folder at any depth under LanguagePacks counts, so a stage left in a
    // type's folder is found as well.
    static QStringList stagingLeftovers() {
        QStringList left;
        QDirIterator it(QVPackageFolders::languagePacksFolder(), {".unpack-*"}, QDir::Dirs | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left.append(it.next());
        return left;
    }

    QTemporaryDir home;
    QString archive;
};

// German 1 and French 1 are installed first, then German 2 has to replace both German directions
// and leave French alone.
TEST_F(PackageUnpackerTest, CompleteArchiveReplacesOnlyItsOwnLanguage) {
    ASSERT_FALSE(install(translationPackage("de", "1"), "de"));
    ASSERT_FALSE(install(translationPackage("fr", "1"), "fr"));
    ASSERT_TRUE(makeZip(archive, translationPackage("de", "2")));
    QStringList placed;
    const platform::Error error = unpack(kTranslation, "de", &placed);
    ASSERT_FALSE(error) << error.localizedDescription().toStdString();
    placed.sort();
    // Only German's two direction folders are reported as placed, never French's.
    EXPECT_EQ(placed, (QStringList{"de-en", "en-de"}));

    const QMap<QString, QByteArray> files = snapshot(QVPackageFolders::folderForType(kTranslation));
    // Each language package has 6 files, as the 6 files after one install in the next test show,
    // so 12 means 6 German plus 6 French with nothing else left over.
    EXPECT_EQ(files.size(), 12);
    EXPECT_EQ(files.value("de-en/saved_model.pt"), QByteArray("model de-en 2"));
    EXPECT_EQ(files.value("en-de/de.spm.model"), QByteArray("de tokenizer 2"));
    EXPECT_EQ(files.value("fr-en/saved_model.pt"), QByteArray("model fr-en 1"));
    EXPECT_TRUE(QVPackageFolders::hasTranslationFiles("de"));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
}

TEST_F(PackageUnpackerTest, BadArchivesInstallNothingAndKeepThePreviousPackage) {
    ASSERT_FALSE(install(translationPackage("de", "1"), "de"));
    const QMap<QString, QByteArray> before = snapshot(QVPackageFolders::languagePacksFolder());
    // One German package gives 6 files. This snapshot is the baseline that every failing case must
    // leave unchanged.
    ASSERT_EQ(before.size(), 6);

    // An archive whose stored model fails its checksum.
    const QString badChecksum = home.filePath("checksum.zip");
    ASSERT_TRUE(makeZip(badChecksum, translationPackage("de", "2"), true));
    {
        QFile file(badChecksum);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The stored model's text appears as-is in the archive bytes, so changing one byte there
        // leaves the archive readable as a zip but makes its checksum fail.
        const int at = int(bytes.indexOf("model de-en 2"));
        ASSERT_GE(at, 0);
        bytes[at] = 'M';
        file.seek(0);
        file.write(bytes);
    }
    // An intact archive whose first half becomes the cut-short case.
    ASSERT_TRUE(makeZip(home.filePath("whole.zip"), translationPackage("de", "2")));
    QFile whole(home.filePath("whole.zip"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray wholeBytes = whole.readAll();

    struct Case {
        const char *name;
        std::function<void()> make;
        qint64 code;
    };
    // Each case builds its archive only when it runs, after the previous case's archive has been
    // removed.
    auto zipOf = [this](const QList<ZipItem> &items) {
        return [this, items] { ASSERT_TRUE(makeZip(archive, items)); };
    };
    // Writes raw bytes over the archive, for inputs that are not a complete zip.
    auto bytesOf = [this](const QByteArray &bytes) {
        return [this, bytes] {
            QFile file(archive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
    };
    const QList<ZipItem> good = translationPackage("de", "2");
    // The long name is de-en/ followed by 21 parts of 199 a's and a slash, then x: 6 + 21 * 200 +
    // 1 = 4207 characters. The deep name has 64 a/ levels below de-en, which makes 65 folders in
    // all.
    const QList<Case> cases = {
        {"not a zip", bytesOf("this is no archive"), QVPackageUnpacker::UnreadableArchive},
        {"cut short", bytesOf(wholeBytes.left(wholeBytes.size() / 2)), QVPackageUnpacker::UnreadableArchive},
        {"wrong checksum", [&] { ASSERT_TRUE(QFile::copy(badChecksum, archive)); },
         QVPackageUnpacker::UnreadableArchive},
        {"parent step", zipOf(with(good, {"../escaped", "x"})), QVPackageUnpacker::UnsafeEntry},
        {"parent step inside", zipOf(with(good, {"de-en/../../escaped", "x"})),
         QVPackageUnpacker::UnsafeEntry},
        {"absolute path", zipOf(with(good, {"/tmp/escaped", "x"})), QVPackageUnpacker::UnsafeEntry},
        {"backslashes", zipOf(with(good, {"de-en\\..\\..\\escaped", "x"})), QVPackageUnpacker::UnsafeEntry},
        {"link", zipOf(with(good, {"de-en/link", "/etc/passwd", ZipItem::Link})),
         QVPackageUnpacker::UnsafeEntry},
        {"folder named like a file", zipOf(with(good, {"de-en/saved_model.pt/", {}, ZipItem::Folder})),
         QVPackageUnpacker::UnsafeEntry},
        {"file inside a file", zipOf(with(good, {"de-en/saved_model.pt/inner", "x"})),
         QVPackageUnpacker::UnsafeEntry},
        // The name checks keep every folder prefix: an endless name must stop before them.
        {"name beyond 4096 bytes",
         zipOf(with(good, {"de-en/" + QString(199, 'a').append('/').repeated(21) + "x", "x"})),
         QVPackageUnpacker::UnsafeEntry},
        {"65 levels deep", zipOf(with(good, {"de-en/" + QStringLiteral("a/").repeated(64) + "x", "x"})),
         QVPackageUnpacker::UnsafeEntry},
        {"tokenizer missing", zipOf(without(good, "en-de/de.spm.model")), QVPackageUnpacker::WrongLayout},
        {"model missing", zipOf(without(good, "de-en/saved_model.pt")), QVPackageUnpacker::WrongLayout},
        {"another language's folder", zipOf(with(good, {"en-fr/saved_model.pt", "x"})),
         QVPackageUnpacker::WrongLayout},
        {"loose file", zipOf(with(good, {"readme.txt", "x"})), QVPackageUnpacker::WrongLayout},
        {"disk full",
         [&] {
             // With 4096 free bytes reported, the valid package does not fit. The override is
             // cleared right after the unpack in the loop, before any later case runs.
             zipOf(good)();
             QVPackageUnpacker::setFreeSpaceFunction([](const QString &) { return qint64(4096); });
         },
         QVPackageUnpacker::NotEnoughSpace},
    };
    // Each case removes the archive first, so a case that fails to make one cannot reuse the
    // previous case's archive.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(archive);
        c.make();
        const platform::Error error = unpack(kTranslation, "de");
        QVPackageUnpacker::setFreeSpaceFunction({});
        // Every failure has to carry this domain, its own code and a description, whatever step
        // rejected the archive.
        EXPECT_EQ(error.domain(), QStringLiteral("QVPackageUnpacker"));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        // The old package stays byte for byte, no stage remains, and no entry has been written as
        // "escaped" beside the home or Caches folders.
        EXPECT_EQ(snapshot(QVPackageFolders::languagePacksFolder()), before);
        EXPECT_TRUE(stagingLeftovers().isEmpty());
        EXPECT_FALSE(QFile::exists(home.filePath("escaped")));
        EXPECT_FALSE(QFile::exists(QDir(platform::AppPaths::caches()).filePath("escaped")));
    }
    // The absolute-path entry is checked once, after all cases have run.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/escaped")));
}

TEST_F(PackageUnpackerTest, OtherKindsUnpackIntoTheirOwnFolder) {
    struct Case {
        const char *type;
        QList<ZipItem> items;
        QString expectedFile;
    };
    const QList<Case> cases = {
        {"tesseract", {{"deu.traineddata", "ocr data"}}, "tesseract/tessdata/deu.traineddata"},
        {"wordnet",
         {{"dict/", {}, ZipItem::Folder}, {"dict/index.noun", "nouns"}},
         "wordnet/dict/index.noun"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_FALSE(install(c.items, "de", c.type));
        EXPECT_TRUE(QFile::exists(QDir(QVPackageFolders::languagePacksFolder()).filePath(c.expectedFile)));
    }
    // An archive with a folder entry and no files has nothing to install, so even wordnet fails
    // with WrongLayout.
    const platform::Error error = install({{"dict/", {}, ZipItem::Folder}}, "de", "wordnet");
    EXPECT_EQ(error.code(), QVPackageUnpacker::WrongLayout); // folders only: nothing to install
}

TEST_F(PackageUnpackerTest, LeftoversOfAKilledUnpackAreClearedAndNeverCount) {
    // A stage folder shaped like an interrupted unpack, holding a German tokenizer, must neither
    // count as German nor survive the next install.
    const QString stale = QDir(QVPackageFolders::languagePacksFolder()).filePath(".unpack-abc123/new/de-en");
    ASSERT_TRUE(QDir().mkpath(stale));
    QFile file(QDir(stale).filePath("en.spm.model"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(QVPackageFolders::hasTranslationFiles("de"));
    // An install of a different language is what clears the stale stage, and German still does not
    // count afterwards.
    ASSERT_FALSE(install(translationPackage("fr"), "fr"));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    EXPECT_FALSE(QVPackageFolders::hasTranslationFiles("de"));
    EXPECT_TRUE(QVPackageFolders::hasTranslationFiles("fr"));
}

TEST_F(PackageUnpackerTest, ThingsPlantedWhereStagingGoesAreRemovedNeverFollowed) {
    // The folder that holds the translation unpack folder, where a link named like a stage is
    // placed.
    const QString parent =
        QFileInfo(QDir::cleanPath(QVPackageFolders::unpackFolderForType(kTranslation))).absolutePath();
    const QString userFolder = home.filePath("user");
    ASSERT_TRUE(QDir().mkpath(userFolder + "/inner"));
    for (const char *name : {"notes.txt", "inner/photo.jpg"}) {
        QFile file(QDir(userFolder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    const QMap<QString, QByteArray> userFiles = snapshot(userFolder);
    struct Case {
        const char *name;
        QString target;
    };
    const QList<Case> cases = {
        {"link to a folder of the user's", userFolder},
        {"link to a file of the user's", userFolder + "/notes.txt"},
        {"dangling link", home.filePath("nothing")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(parent));
        const QString planted = QDir(parent).filePath(".unpack-planted");
        // Each case places a link named like a stage, pointing at a user folder, a user file or
        // nothing.
        ASSERT_TRUE(QFile::link(c.target, planted));
        ASSERT_FALSE(install(translationPackage("de"), "de"));
        // After the install the link is gone rather than followed, the user's files are unchanged,
        // and German installed normally.
        EXPECT_FALSE(QFileInfo(planted).isSymLink());
        EXPECT_EQ(snapshot(userFolder), userFiles);
        EXPECT_TRUE(QVPackageFolders::hasTranslationFiles("de"));
        EXPECT_TRUE(stagingLeftovers().isEmpty());
    }
}

// A kill at any step of an install leaves the old package or the new one, each direction
// the same; the next start ends what was left, and the next install works.
TEST_F(PackageUnpackerTest, AnInstallKilledAtAnyStepLeavesTheOldPackageOrTheNew) {
    const QString folder = QVPackageFolders::folderForType(kTranslation);
    // A forked child sets a step hook that kills it at the given step, then unpacks. The parent
    // waits for it and reports whether the child was killed.
    const auto killedAt = [this](int step) {
        const pid_t child = ::fork();
        if (child == 0) {
            int steps = 0;
            QVPackageUnpacker::setStepHook([&](const char *) {
                if (++steps == step)
                    ::raise(SIGKILL);
            });
            ::_exit(unpack(kTranslation, "de") ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Any outcome other than a kill or a clean success fails the case.
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        return WIFSIGNALED(status);
    };
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"over a package of this installer",
         [&] { ASSERT_FALSE(install(translationPackage("de", "1"), "de")); }},
        {"over plain folders", [] { writePlainFolders(translationPackage("de", "1")); }},
    };
    for (const auto &[name, installOld] : cases) {
        // Steps count up until the hook no longer fires. Every earlier step has then been tried as
        // the kill point, starting each time from version 1 installed.
        for (int step = 1;; ++step) {
            SCOPED_TRACE(QStringLiteral("%1, killed at step %2").arg(name).arg(step).toStdString());
            ASSERT_TRUE(QDir(QVPackageFolders::languagePacksFolder()).removeRecursively());
            installOld();
            ASSERT_TRUE(makeZip(archive, translationPackage("de", "2")));
            const bool killed = killedAt(step);
            // Right after the kill, readers must see the same version in both directions, either
            // the old 1 or the new 2.
            const auto seen = germanVersions();
            EXPECT_EQ(seen.first, seen.second);
            EXPECT_TRUE(seen.first == "1" || seen.first == "2") << seen.first.toStdString();

            // finishInterrupted must keep what readers see, clear every stage, and leave at most
            // one .package-de.v* folder.
            QVPackageUnpacker::finishInterrupted();
            EXPECT_EQ(germanVersions(), seen);
            EXPECT_TRUE(stagingLeftovers().isEmpty());
            EXPECT_LE(QDir(folder).entryList({".package-de.v*"}, QDir::Dirs | QDir::Hidden).size(), 1);
            // A fresh install of version 3 must work from whatever state the kill left.
            ASSERT_FALSE(install(translationPackage("de", "3"), "de"));
            EXPECT_EQ(germanVersions(), (std::pair<QString, QString>("3", "3")));
            // An unkilled run at step n means the install took n-1 hooked steps, and every step
            // before n killed it. So step > 3 means the install has at least 3 steps.
            if (!killed) {
                EXPECT_EQ(seen.first, "2");
                EXPECT_GT(step, 3);
                break;
            }
        }
    }

    // An earlier version's install, killed once one direction was placed: its old folder waits in
    // the stage and goes back.
    ASSERT_TRUE(QDir(QVPackageFolders::languagePacksFolder()).removeRecursively());
    // Builds the state of an earlier version's install by hand: the old de-en waits in the stage's
    // old folder while version 2 sits in its place, so the two directions disagree.
    writePlainFolders(translationPackage("de", "1"));
    const QString stage = QDir(QVPackageFolders::languagePacksFolder()).filePath(".unpack-Ab12Cd");
    ASSERT_TRUE(QDir().mkpath(stage + "/old"));
    ASSERT_TRUE(QDir().rename(QDir(folder).filePath("de-en"), stage + "/old/de-en"));
    writePlainFolders({{"de-en/saved_model.pt", "model de-en 2"}});
    ASSERT_EQ(germanVersions(), (std::pair<QString, QString>("1", "2")));
    // finishInterrupted moves the staged old de-en back, so both directions read version 1 again.
    QVPackageUnpacker::finishInterrupted();
    EXPECT_EQ(germanVersions(), (std::pair<QString, QString>("1", "1")));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
}

TEST_F(PackageUnpackerTest, AnArchiveUnpackingBeyondItsListedSizeStopsAndLeavesNothing) {
    ASSERT_FALSE(install(translationPackage("de", "1"), "de"));
    const QMap<QString, QByteArray> before = snapshot(QVPackageFolders::languagePacksFolder());
    ASSERT_TRUE(
        makeZip(archive, with(translationPackage("de", "2"), {"de-en/padding", QByteArray(20 << 20, 0)})));
    struct Case {
        const char *name;
        qint64 listed;
        bool fits;
    };
    // Listed at 1 MB the archive unpacks past its bound and has to fail with TooLarge. Listed at 6
    // MB, or with no size at all (0), it installs.
    const Case cases[] = {
        {"listed at 1 MB", 1 << 20, false}, {"listed at 6 MB", 6 << 20, true}, {"no size listed", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Error error = QVPackageUnpacker::unpack(
            {archive, QVPackageFolders::unpackFolderForType(kTranslation), kTranslation, "de", c.listed});
        // Code 0 is the success case.
        EXPECT_EQ(error.code(), c.fits ? 0 : qint64(QVPackageUnpacker::TooLarge));
        if (!c.fits) {
            EXPECT_FALSE(error.localizedDescription().isEmpty());
            // A TooLarge failure keeps the version 1 files exactly as they were.
            EXPECT_EQ(snapshot(QVPackageFolders::languagePacksFolder()), before);
        }
        EXPECT_TRUE(stagingLeftovers().isEmpty());
    }
    // With no listed size the bound is 4 << 30 bytes, which is 4 GiB.
    EXPECT_EQ(QVPackageUnpacker::sizeBound(0), qint64(4) << 30);
}

// No package folder exists before a package does (a failed install takes back what it made), and
// each one made is closed to others.
TEST_F(PackageUnpackerTest, PackageFoldersAreMadeByTheFirstInstallAndPrivate) {
    // The watch starts before any package folder exists.
    QVPackageWatch::shared().start();
    qvtest::spin(50);
    EXPECT_FALSE(QFileInfo::exists(QVPackageFolders::languagePacksFolder()));
    QVPackageUnpacker::setFreeSpaceFunction([](const QString &) { return qint64(4096); });
    // With 4096 free bytes the install fails. It must not leave behind the LanguagePacks folder it
    // would have made.
    EXPECT_EQ(install(translationPackage("de"), "de").code(), QVPackageUnpacker::NotEnoughSpace);
    QVPackageUnpacker::setFreeSpaceFunction({});
    EXPECT_FALSE(QFileInfo::exists(QVPackageFolders::languagePacksFolder()));
    ASSERT_FALSE(install(translationPackage("de"), "de"));
    ASSERT_FALSE(install({{"deu.traineddata", "ocr data"}}, "de", "tesseract"));
    QStringList folders{QVPackageFolders::languagePacksFolder()};
    QDirIterator it(folders.first(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    // The root plus the translation and tesseract folders with their contents gives at least 7
    // folders to check.
    EXPECT_GE(folders.size(), 7);
    for (const QString &folder : folders) {
        struct stat info {};
        // lstat does not follow links, so a link is seen as a link and is excused from the mode
        // check. Every real folder must have mode 0700.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode) || (info.st_mode & 0777) == 0700) << folder.toStdString();
    }
    // The watch finds the package in the folder made after it started.
    EXPECT_TRUE(qvtest::waitUntil([] { return QVPackageWatch::shared().diskBytes("de") > 0; }));
    // The watch is shared, so it is stopped before the next test.
    QVPackageWatch::shared().stop();
}
