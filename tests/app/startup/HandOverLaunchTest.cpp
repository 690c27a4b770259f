// The program started on a bus of the test's own, where the test stands in for the running copy.
#include "services/shortcuts/QVMServicesMenu.h"
#include "startup/QVApplicationMain.h"
#include "startup/QVSingleInstance.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include "support/XvfbSession.h"

#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// The program's environment on the test's own bus, with what it relies on set here.
QProcessEnvironment launchEnvironment(const qvtest::PrivateBus &bus, const QString &folder,
                                      const QVariantMap &variables) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("QV_HOME"), folder + QStringLiteral("/home"));
    environment.insert(QStringLiteral("QV_NETWORK_STATUS"), QStringLiteral("offline"));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value().toString());
    return environment;
}

std::unique_ptr<QProcess> launch(const QProcessEnvironment &environment, const QStringList &arguments) {
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(environment);
    program->start(QStringLiteral(QV_APP_BINARY), arguments);
    return program;
}

// A copy that holds the name and answers nothing: every call to it waits.
class SilentCopy : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

// A launch with a text or an action hands it to the running copy, with no display too and to one still
// starting (two at once); a launch needing a window where no display answers says why, platform by platform.
TEST(HandOverLaunch, ALaunchHandsItsActionToTheRunningCopyOrSaysWhyItCannotOpenAWindow) {
    const QVariantMap noServer{{"DISPLAY", ":4711"}}; // Xvfb takes the first free display from :0
    const QVariantMap offscreen{{"QT_QPA_PLATFORM", "offscreen"}};
    enum Copy { None, Serving, Starting };
    // With no copy, the outcome is what the launch says; else what reached the copy.
    const std::tuple<QStringList, QVariantMap, Copy, const char *> cases[] = {
        {{}, noServer, None, "xcb: no X server answers"},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}}, None, "wayland: no compositor"},
        {{}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"WAYLAND_DISPLAY", "w"}}, None, "w; xcb: DISPLAY"},
        {{"-platform", "xcb"}, offscreen, None, "xcb: DISPLAY is not set"},
        {{"--show-translate", "Hallo"}, noServer, None, "no graphical session: DISPLAY"},
        {{"--show-translate", "Hallo"}, noServer, Serving, "0Hallo"},
        {{"--show-translate-in-agent", "Hallo"}, offscreen, Starting, "1Hallo"},
        {{"--action", "show-agent"}, offscreen, Starting, "show-agent"},
        // Platforms the check cannot try: Qt's failure says it in one line, without aborting.
        {{}, {{"QT_QPA_PLATFORM", "bogus"}}, None, "the window system could not be started"},
        {{"-platform", "eglfs"}, offscreen, None, "the window system could not be started"},
    };
    qvtest::PrivateBus bus;
    // Where the wayland rows look for the compositor's socket, whoever runs the test.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    for (const auto &[arguments, variables, running, outcome] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString() + " " + outcome);
        QObject copy;
        QStringList received;
        const QDBusConnection connection = bus.connect(QStringLiteral("copy"));
        menu.setDelegate(&copy,
                         [&](const QString &text, int type) { received << QString::number(type) + text; });
        menu.showAgentAction = [&] { received << QStringLiteral("show-agent"); };
        const auto gone = qScopeGuard([&] { menu.unregisterProvider(); });
        QVSingleInstance winner(connection, QVSingleInstance::serviceName());
        if (running == Serving)
            menu.registerProvider(connection);
        // A copy still starting answers the loser's raise; its Services object comes later.
        ASSERT_TRUE(running == None || winner.claim([&] {
            QTimer::singleShot(200, &copy, [&] { menu.registerProvider(connection); });
        }) == QVSingleInstance::Primary);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value().toString());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QV_APP_BINARY), arguments);
        // The test's loop runs meanwhile, so that its copy answers.
        if (!qvtest::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000))
            program.kill();
        program.waitForFinished();
        const QByteArray said = program.readAllStandardError();
        const bool handed = running != None;
        EXPECT_TRUE(handed || (said.contains(outcome) && said.count('\n') == 1)) << said.toStdString();
        EXPECT_EQ(program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                  handed ? 0 : QVApplicationMain::kNoDisplayExitCode);
        qvtest::waitUntil([&] { return !received.isEmpty(); }, handed ? 5000 : 0);
        EXPECT_EQ(received.join(',').toStdString(), handed ? outcome : "");
        bus.disconnect(QStringLiteral("copy"));
    }
}

// Launches at once against a running copy hand over through the bus alone: an X server with one
// connection left refuses none of them, because none connects to it.
TEST(HandOverLaunch, ABurstOfLaunchesHandsOverWithoutConnectingToTheDisplay) {
    qvtest::XvfbSession x11;
    if (!x11.isRunning())
        GTEST_SKIP() << "no Xvfb";
    qvtest::PrivateBus bus;
    QTemporaryDir folder;
    const QProcessEnvironment environment = launchEnvironment(bus, folder.path(), x11.childEnvironment());
    const auto copy = launch(environment, {});
    const auto ended = [](const auto &program) {
        return qvtest::waitUntil([&] { return program->state() == QProcess::NotRunning; }, 120000) &&
               program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0;
    };
    // Once the copy holds the name (else the first launch could be the copy), the first waits for
    // it to serve.
    const QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return watcher.interface()->isServiceRegistered(QVSingleInstance::serviceName()).value(); },
        60000));
    ASSERT_TRUE(ended(launch(environment, {"--show-translate-in-agent", "Guten Morgen"})));
    std::vector<xcb_connection_t *> taken;
    const auto release = qScopeGuard([&] {
        for (xcb_connection_t *connection : taken)
            xcb_disconnect(connection);
    });
    for (xcb_connection_t *next = nullptr; taken.size() < 4096; taken.push_back(next)) {
        next = xcb_connect(x11.display().toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(next) != 0) {
            xcb_disconnect(next);
            break;
        }
    }
    ASSERT_FALSE(taken.empty());
    xcb_disconnect(taken.back());
    taken.pop_back();
    std::vector<std::unique_ptr<QProcess>> burst;
    for (int i = 0; i < 80; ++i)
        burst.push_back(launch(environment, {"--show-translate-in-agent", QStringLiteral("Text %1").arg(i)}));
    for (const auto &program : burst)
        EXPECT_TRUE(ended(program)) << program->readAllStandardError().toStdString();
    EXPECT_EQ(copy->state(), QProcess::Running);
    EXPECT_TRUE(ended(launch(environment, {"--show-translate-in-agent", "Danach"})));
    copy->terminate();
    EXPECT_TRUE(ended(copy));
}

// A launch waiting for a copy that holds the name but does not answer says so after a moment,
// ends at once at a signal as the signal ends a program, and when the time runs out says that the
// text may still be taken. A plain launch waiting for that copy to come forward ends at once too.
TEST(HandOverLaunch, AWaitForASilentCopyIsSaidEndsAtASignalAndMayStillBeTaken) {
    qvtest::PrivateBus bus;
    QTemporaryDir folder;
    QDBusConnection connection = bus.connect(QStringLiteral("copy"));
    SilentCopy silent;
    for (const char *path : {QVSingleInstance::kObjectPath, QVMServicesMenu::kObjectPath})
        ASSERT_TRUE(connection.registerVirtualObject(QString::fromLatin1(path), &silent));
    ASSERT_TRUE(connection.interface()->registerService(QVSingleInstance::serviceName()).isValid());
    const std::pair<QStringList, int> cases[] = {
        {{"--show-translate", "Hallo"}, SIGINT},
        {{"--show-translate", "Hallo"}, SIGTERM},
        {{"--show-translate-in-agent", "Hallo"}, SIGHUP},
        {{}, SIGTERM},
        {{"--action", "show-agent"}, 0},
    };
    const QProcessEnvironment environment =
        launchEnvironment(bus, folder.path(), {{"QT_QPA_PLATFORM", "offscreen"}});
    std::vector<std::unique_ptr<QProcess>> launches;
    for (const auto &[arguments, signal] : cases)
        launches.push_back(launch(environment, arguments));
    for (size_t i = 0; i < launches.size(); ++i) {
        const auto &[arguments, signal] = cases[i];
        SCOPED_TRACE(arguments.join(' ').toStdString() + " " + std::to_string(signal));
        QProcess &program = *launches[i];
        QByteArray said;
        const auto saidWaiting = [&] {
            said += program.readAllStandardError();
            return said.contains("Waiting for the running Quorvalde Translator") && said.contains("30 s");
        };
        // The plain launch says nothing: it is signalled as it waits in its start.
        if (arguments.isEmpty())
            qvtest::spin(2000);
        else
            EXPECT_TRUE(qvtest::waitUntil(saidWaiting, signal ? 10000 : 60000)) << said.toStdString();
        // A process that has ended has no id: kill(0) would signal this test's own group.
        if (signal && program.processId() > 0)
            ::kill(pid_t(program.processId()), signal);
        EXPECT_TRUE(qvtest::waitUntil([&] { return program.state() == QProcess::NotRunning; },
                                      signal ? 3000 : 60000));
        said += program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), signal ? QProcess::CrashExit : QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), signal ? signal : QVApplicationMain::kCommandLineErrorExitCode);
        EXPECT_TRUE(signal || said.contains("it may still take the text")) << said.toStdString();
    }
}
