// The program as a user starts it, leaving in its first moments: a quit while the launch is still
// being made, and the return when the store is refused. Every road ends the process normally,
// with nothing of the launch still running once the application object goes (the launch's
// preload thread uses the platform integration and Qt's thread pool, which go with it).
#include "core/QVStoreConfiguration.h"
#include "platform/AppPaths.h"
#include "platform/store/Store.h"
#include "startup/AppDelegate.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ProbeRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray errors;
};

// `asUser` runs it as another user (uid), with a home and runtime folder of its own.
ProbeRun runProbe(const QString &home, const QString &moment, int delayMs, int asUser = -1) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_HOME"), home);
    QStringList command;
    if (asUser >= 0) {
        const QString id = QString::number(asUser);
        command = {QStringLiteral("setpriv"), QStringLiteral("--reuid=") + id,
                   QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups"), QStringLiteral("--")};
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    }
    environment.insert(QStringLiteral("QV_NETWORK_STATUS"), QStringLiteral("offline"));
    // The launch's diagnostic lines too: the preload's join is one.
    environment.insert(QStringLiteral("QV_VERBOSE"), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    // A bus of its own, so that the probe never hands over to another test's window.
    command << QStringLiteral("dbus-run-session") << QStringLiteral("--") << QStringLiteral(QUIT_PROBE)
            << moment << QString::number(delayMs);
    probe.start(command.takeFirst(), command);
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished();
    }
    return {probe.exitStatus(), probe.exitCode(), probe.readAllStandardError()};
}

// A store written by a newer version: the launch explains it and returns without touching it.
void makeNewerStore(const QString &home) {
    platform::AppPaths::setRoot(home);
    platform::StoreConfiguration newer = QVStoreConfiguration::defaultConfiguration();
    newer.path = QDir(platform::AppPaths::ensure(platform::AppPaths::state())).filePath("default.sqlite");
    newer.schemaVersion = QVStoreConfiguration::kSchemaVersion + 1;
    platform::Error error;
    {
        const platform::ObjectStore store = platform::ObjectStore::open(newer, &error);
        EXPECT_FALSE(store.isNull()) << error.localizedDescription().toStdString();
    }
    platform::AppPaths::setRoot(QString());
}

} // namespace

TEST(EarlyQuit, EveryEarlyEndLeavesNothingOfTheLaunchRunning) {
    const struct {
        const char *name;
        int delayMs;
        bool storeRefused;
        int code;
    } cases[] = {
        // The store's alert is closed as it opens; no quit is asked.
        {"store refused", 600000, true, AppDelegate::kStoreRefusedExitCode},
        {"quit at once", 0, false, 0},
        {"quit after 10 ms", 10, false, 0},
        {"quit after 25 ms", 25, false, 0},
        {"quit after 50 ms", 50, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        if (c.storeRefused)
            makeNewerStore(home.path());
        const ProbeRun run = runProbe(home.path(), QStringLiteral("start"), c.delayMs);
        const std::string errors = run.errors.toStdString();
        EXPECT_EQ(run.status, QProcess::NormalExit) << errors;
        EXPECT_EQ(run.code, c.code) << errors;
        EXPECT_TRUE(run.errors.contains(c.storeRefused ? "closed a box" : "quitting")) << errors;
        EXPECT_FALSE(run.errors.contains("preload thread outlived the application")) << errors;
        // Joined while the application still stood.
        const qsizetype joined = run.errors.indexOf("[launch] preload thread joined");
        ASSERT_GE(joined, 0) << errors;
        EXPECT_LT(joined, run.errors.indexOf("the application object goes")) << errors;
    }
}

// The store's box runs before the application's loop, where a quit would wait for its OK.
TEST(EarlyQuit, ASignalUnderTheStartsBoxEndsTheProgramWithTheBoxsStatus) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        makeNewerStore(home.path());
        const ProbeRun run = runProbe(home.path(), QStringLiteral("signal"), signal);
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.errors.toStdString();
        EXPECT_EQ(run.code, AppDelegate::kStoreRefusedExitCode) << run.errors.toStdString();
    }
}

// A settings file the program cannot read hung every start: the window now comes, and what was
// there is set aside as it was. Only root can run the program as another user, whom root's file shuts out.
TEST(EarlyQuit, ASettingsFileThatCannotBeReadNeitherHangsTheStartNorIsWrittenOver) {
    constexpr int kNobody = 65534;
    const bool root = ::geteuid() == 0;
    const QByteArray held = "[General]\nkUserDefaultAppLanguage=de\n";
    const struct {
        const char *name;
        int mode; // -1: a folder
        bool nobodysFile;
    } cases[] = {{"a folder in its place", -1, false},
                 {"a file without permission", 0, true},
                 {"root's file", 0600, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config")), file = config + "/user-defaults.ini";
        QFile settings(file);
        ASSERT_TRUE(QDir().mkpath(c.mode < 0 ? file : config) && QDir().mkpath(home.filePath("runtime")));
        ASSERT_TRUE(c.mode < 0 ||
                    (settings.open(QIODevice::WriteOnly) && settings.write(held) == held.size()));
        settings.close();
        for (const QString &path :
             {home.path(), config, home.filePath("runtime"), c.nobodysFile ? file : config})
            ASSERT_TRUE(!root || ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        ASSERT_TRUE(c.mode < 0 || ::chmod(QFile::encodeName(file).constData(), mode_t(c.mode)) == 0);
        if (c.mode >= 0 && !root && c.mode != 0)
            continue; // a file of one's own with read permission reads
        const ProbeRun run =
            runProbe(home.path(), QStringLiteral("shown"), 0, root && c.mode >= 0 ? kNobody : -1);
        const std::string errors = run.errors.toStdString();
        EXPECT_EQ(run.status, QProcess::NormalExit) << errors;
        EXPECT_EQ(run.code, 0) << errors;
        EXPECT_TRUE(run.errors.contains("quitting") && run.errors.contains("cannot be read")) << errors;
        const QStringList aside = QDir(config).entryList({QStringLiteral("user-defaults.ini.damaged-*")},
                                                         QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1) << errors;
        QFile kept(QDir(config).filePath(aside.first()));
        EXPECT_TRUE(c.mode < 0 ? QFileInfo(kept).isDir()
                               : kept.open(QIODevice::ReadOnly) && kept.readAll() == held);
    }
}
