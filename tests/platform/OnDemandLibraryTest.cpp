// On-demand modules: one from another build is refused with both builds named, an override
// must be an absolute path, and the build tree's path serves only a program run from it.
#include "platform/OnDemandLibrary.h"
#include "platform/BundleLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

using platform::BundleLayout;
using platform::OnDemandLibrary;

namespace {

using Answer = int (*)();

// Name of the environment variable each case sets as the module override.
constexpr const char *kVariable = "QV_TEST_ON_DEMAND_MODULE";

// The variable set for the scope, restored after.
struct ScopedVariable {
    // Encoded with the file-name codec, so the path reaches the environment as the file system
    // spells it.
    explicit ScopedVariable(const QString &value) { qputenv(kVariable, QFile::encodeName(value)); }
    // Unsets on leaving, whatever value the variable held before the scope.
    ~ScopedVariable() { qunsetenv(kVariable); }
};

// Runs in folder for the scope (a relative override is read from there).
struct ScopedWorkingFolder {
    // The old folder is read in the initializer, before setCurrent changes it, and restored by the
    // destructor.
    explicit ScopedWorkingFolder(const QString &folder) : m_before(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~ScopedWorkingFolder() { QDir::setCurrent(m_before); }
    QString m_before;
};

// An empty file standing for an executable at path (made with its folders).
QString placeExecutable(const QTemporaryDir &root, const QString &path) {
    // Folders are created first, because QFile does not create them.
    const QString file = root.filePath(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // canonicalFilePath is empty for a file that does not exist, so the file is created before its
    // path is resolved.
    return QFileInfo(file).canonicalFilePath();
}

// One probe run, read from its standard output.
struct ProbeAnswer {
    bool loaded = false;
    QString error;
    QString resources;
};

// Runs a probe program and parses its "loaded", "error" and "resources" lines. A later line of the
// same kind overwrites an earlier one.
ProbeAnswer runProbe(const QString &program) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables are dropped so values from the test's own environment do not steer which
    // module or resources the probe finds.
    environment.remove(QStringLiteral("QV_PROBE_MODULE"));
    environment.remove(QStringLiteral("QV_RESOURCES_DIR"));
    probe.setProcessEnvironment(environment);
    probe.start(program, {});
    EXPECT_TRUE(probe.waitForFinished(30000)) << program.toStdString();
    ProbeAnswer answer;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1String("loaded ")))
            answer.loaded = text.endsWith(QLatin1Char('1'));
        else if (text.startsWith(QLatin1String("error ")))
            answer.error = text.mid(6);
        else if (text.startsWith(QLatin1String("resources ")))
            answer.resources = text.mid(10);
    }
    return answer;
}

} // namespace

// Refused before it loads: none of its code runs (the test module marks the environment as it loads).
TEST(OnDemandLibrary, AModuleOfAnotherBuildOrAFileOfNoneIsRefusedSayingWhyWithNoneOfItsCodeRun) {
    // The build name of this program, which every refusal message must quote.
    const QString program = OnDemandLibrary::programBuild();
    ASSERT_FALSE(program.isEmpty());
    QFile current(QStringLiteral(QV_TEST_MODULE_CURRENT));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray module = current.readAll();
    QTemporaryDir folder;
    // A file of `bytes`, or of the module's bytes with `bytes` written over them at `at`.
    const auto file = [&](const char *name, const QByteArray &bytes, qsizetype at = -1) {
        QFile out(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(at < 0 ? bytes : QByteArray(module).replace(at, bytes.size(), bytes));
        return out.fileName();
    };
    // The note's text size lies 8 bytes before its owner's name.
    const qsizetype note = module.indexOf(QByteArray("QV\0\0", 4) + program.toUtf8());
    const struct {
        const char *name;
        QString path;
        // When null, the module must load and its answer must be returned.
        const char *said; // after the path, before "; this program is ..."; none when it loads
    } cases[] = {
        {"another build's module", QV_TEST_MODULE_STALE, "is from another build: 0.9.0 (build 000000000000)"},
        {"a module without a build", QV_TEST_MODULE_UNMARKED, "carries no build note"},
        {"an empty file", file("empty", {}), "is not an ELF file"},
        {"a text file", file("text", "libqvweb.so: a module"), "is not an ELF file"},
        {"a 32-bit ELF file", file("32-bit", QByteArray(1, ELFCLASS32), EI_CLASS),
         "is not a 64-bit little-endian ELF file"},
        {"cut in its ELF header", file("header", module.left(40)), "is truncated (in its ELF header)"},
        {"cut before its section table", file("cut", module.left(module.size() / 2)),
         "is truncated (in its section table)"},
        {"a note longer than its section", file("note", "\xf0\xff\xff\xff", note - 8),
         "has a build note of no known shape"},
        {"this build's module", QV_TEST_MODULE_CURRENT, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable variable(c.path);
        // Cleared so the check below sees only a load made by this case.
        qunsetenv("QV_TEST_MODULE_RAN");
        OnDemandLibrary library("libqv_test_module.so", kVariable, QString());
        const auto answer = reinterpret_cast<Answer>(library.symbol("qvTestModuleAnswer"));
        const bool loaded = c.said == nullptr;
        // The module's code ran only when it loaded, so a refused file ran none of it.
        EXPECT_EQ(qEnvironmentVariableIsSet("QV_TEST_MODULE_RAN"), loaded);
        EXPECT_EQ(library.isLoaded(), loaded);
        EXPECT_EQ(answer != nullptr, loaded) << library.error().toStdString();
        if (answer) {
            EXPECT_EQ(answer(), 42);
        } else {
            // A refusal reads "<path> <reason>; this program is <build>", for example "<path> is
            // not an ELF file; this program is <build>".
            EXPECT_TRUE(library.error().contains(
                QStringLiteral("%1 %2; this program is %3").arg(c.path, QLatin1String(c.said), program)))
                << library.error().toStdString();
        }
        // Asked again, the answer stands and nothing is loaded anew.
        EXPECT_EQ(library.symbol("qvTestModuleAnswer") != nullptr, loaded);
    }
}

TEST(OnDemandLibrary, AnOverrideThatIsNoAbsolutePathIsRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A module the relative names would reach from the working folder.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QV_TEST_MODULE_CURRENT), folder.filePath(QStringLiteral("libqvx.so"))));
    const ScopedWorkingFolder working(folder.path());
    const struct {
        const char *name;
        QString value;
        bool loaded;
    } cases[] = {
        {"a path from the working folder", QStringLiteral("./libqvx.so"), false},
        {"an absolute path", folder.filePath(QStringLiteral("libqvx.so")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable variable(c.value);
        // The override from the variable is tried before the third argument.
        OnDemandLibrary library("libqvx.so", kVariable, QStringLiteral(QV_TEST_MODULE_CURRENT));
        EXPECT_EQ(library.symbol("qvTestModuleAnswer") != nullptr, c.loaded) << library.error().toStdString();
        if (!c.loaded) {
            // The refusal names the variable that held the relative path.
            EXPECT_TRUE(library.error().contains(QLatin1String("not an absolute path")))
                << library.error().toStdString();
            EXPECT_TRUE(library.error().contains(QLatin1String(kVariable))) << library.error().toStdString();
        }
    }
}

TEST(OnDemandLibrary, TheBuildTreesPathIsSearchedOnlyForAProgramInsideIt) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The test program itself, which runs from the build tree.
    const QString inBuild = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // A fixed path that is never created: searchPaths only builds the list of paths.
    const QString buildPath = QStringLiteral("/build/app/libqvx.so");
    const QString installed = placeExecutable(root, QStringLiteral("usr/bin/quorvalde-translator"));
    const QString tool =
        placeExecutable(root, QStringLiteral("usr/libexec/quorvalde-translator/demo-package"));
    const QString loose = placeExecutable(root, QStringLiteral("copy/quorvalde-translator"));
    // ".../usr/bin" minus its last 4 characters ("/bin") gives ".../usr". The module folder must
    // then start with ".../usr/lib".
    const QString prefix = QFileInfo(installed).absolutePath().chopped(4);
    const QString moduleFolder = BundleLayout::moduleFolder(installed);
    ASSERT_TRUE(moduleFolder.startsWith(prefix + QLatin1String("/lib"))) << moduleFolder.toStdString();
    const struct {
        const char *name;
        QString executable;
        QString overridden;
        QStringList paths;
        bool refused;
    } cases[] = {
        {"a relative override", installed, QStringLiteral("lib/libqvx.so"), {}, true},
        {"an installed program", installed, {}, {moduleFolder + QLatin1String("/libqvx.so")}, false},
        {"an installed tool", tool, {}, {moduleFolder + QLatin1String("/libqvx.so")}, false},
        {"a copy outside any layout",
         loose,
         {},
         {QFileInfo(loose).absolutePath() + QLatin1String("/libqvx.so")},
         false},
        {"no executable known", {}, {}, {}, false},
        {"an absolute override",
         installed,
         QStringLiteral("/opt/libqvx.so"),
         {QStringLiteral("/opt/libqvx.so")},
         false},
        {"a program in the build tree",
         inBuild,
         {},
         {QDir(QFileInfo(inBuild).absolutePath()).filePath(QStringLiteral("libqvx.so")), buildPath},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the paths to try, in order, and a refusal message, which is empty unless the
        // search is refused.
        const OnDemandLibrary::Search search =
            OnDemandLibrary::searchPaths(QStringLiteral("libqvx.so"), c.overridden, c.executable, buildPath);
        // An installed tool shares the installed program's module folder. Only a program in the
        // build tree also gets the build path, after its own folder.
        EXPECT_EQ(search.paths, c.paths);
        EXPECT_EQ(!search.refusal.isEmpty(), c.refused) << search.refusal.toStdString();
    }
}

// The real program's road: a copy of a program outside the build tree neither loads the
// module it finds only at the build's path nor reads the source tree's resources.
TEST(OnDemandLibrary, AProgramCopiedOutOfTheBuildTreeUsesNoPathOfIt) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The temporary root must not look like a build tree, or copies placed in it would count as
    // running from one.
    ASSERT_FALSE(BundleLayout::runsFromBuildTree(root.path()));
    const QString installedResources = root.filePath(QStringLiteral("usr/share/quorvalde-translator"));
    ASSERT_TRUE(QDir().mkpath(installedResources));
    const struct {
        const char *name;
        QString place; // below root; empty: the program where the build made it
        bool loaded;
        QString resources;
    } cases[] = {
        {"a copy in a loose folder", QStringLiteral("copy"), false, QString()},
        {"a copy in an install layout", QStringLiteral("usr/bin"), false, installedResources},
        {"the program in its build tree", QString(), true, QStringLiteral(QV_SOURCE_RESOURCES)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString program = QStringLiteral(QV_ON_DEMAND_PROBE);
        if (!c.place.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(root.filePath(c.place)));
            program = root.filePath(c.place + QStringLiteral("/on_demand_probe"));
            // QFile::copy does not overwrite, so any earlier copy is removed first.
            QFile::remove(program);
            ASSERT_TRUE(QFile::copy(QStringLiteral(QV_ON_DEMAND_PROBE), program));
        }
        const ProbeAnswer answer = runProbe(program);
        EXPECT_EQ(answer.loaded, c.loaded) << answer.error.toStdString();
        // No refusal may mention the build tree, even when the module is found only there.
        EXPECT_FALSE(answer.error.contains(BundleLayout::buildTree())) << answer.error.toStdString();
        // The loose copy finds no resources. The install-layout copy uses the share folder made
        // above, and only the program in the build tree reads the source resources.
        EXPECT_EQ(answer.resources, c.resources);
    }
}
