// The program started on a bus of the test's own, where the test stands in for the running copy.
#include "services/shortcuts/QVMServicesMenu.h"
#include "startup/QVApplicationMain.h"
#include "startup/QVSingleInstance.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/XvfbSession.h"

#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>

namespace {

// The program on the test's bus, in folders of the test's own.
std::unique_ptr<QProcess> launch(const qvtest::PrivateBus &bus, const QString &folder,
                                 const QVariantMap &variables, const QStringList &arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("QV_HOME"), folder + QStringLiteral("/home"));
    environment.insert(QStringLiteral("QV_NETWORK_STATUS"), QStringLiteral("offline"));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value().toString());
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(environment);
    program->start(QStringLiteral(QV_APP_BINARY), arguments);
    return program;
}

// The test's loop runs meanwhile, so that its copy answers.
bool endsWith(QProcess &program, int code, int timeoutMs = 120000) {
    return qvtest::waitUntil([&] { return program.state() == QProcess::NotRunning; }, timeoutMs) &&
           program.exitStatus() == QProcess::NormalExit && program.exitCode() == code;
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
    QTemporaryDir runtime;
    // eglfs on a device that is not there, whatever devices this machine has.
    const QString kms = runtime.filePath(QStringLiteral("kms.json"));
    QFile config(kms);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly) && config.write(R"({"device": "/dev/dri/none"})") > 0);
    config.close();
    const QVariantMap noDevice{{"QT_QPA_PLATFORM", "eglfs"},
                               {"QT_QPA_EGLFS_INTEGRATION", "eglfs_kms"},
                               {"QT_QPA_EGLFS_KMS_CONFIG", kms}};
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
        {{}, noDevice, None, "the window system could not be started"},
    };
    qvtest::PrivateBus bus;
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
        const auto owned = launch(bus, runtime.path(), variables, arguments);
        QProcess &program = *owned;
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

// What the program does not run is answered on the terminal, without a window and without reaching
// the running copy: help (every option of the manual page), the version, an option or a word it
// does not take, empty standard input.
TEST(HandOverLaunch, HelpVersionAndWhatIsNotTakenAreAnsweredWithoutReachingTheRunningCopy) {
    QFile manual(QStringLiteral(QV_MANUAL_PAGE));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    QStringList listed; // as its OPTIONS section spells them: "\-\-verbose"
    for (const auto &match : QRegularExpression(QStringLiteral(R"(\n\.BI? (\\-\\-[a-z\\-]+))"))
                                 .globalMatch(page.mid(page.indexOf(QLatin1String(".SH OPTIONS")))))
        listed << match.captured(1).remove(QLatin1Char('\\'));
    ASSERT_GE(listed.size(), 5);
    const int refused = QVApplicationMain::kCommandLineErrorExitCode;
    const std::tuple<QStringList, int, QStringList> cases[] = {
        {{"--bogus"}, refused, {"Unknown option --bogus"}},
        {{"hello"}, refused, {"Unexpected argument hello"}},
        {{"-platform", "offscreen", "--show-translate", "Hallo", "Welt"},
         refused,
         {"Unexpected argument Welt"}},
        {{"--show-translate", "-"}, refused, {"standard input was empty"}},
        {{"--version"}, 0, {"quorvalde-translator 1.0.0"}},
        {{"--verbose", "--help"}, 0, listed},
    };
    qvtest::PrivateBus bus;
    QTemporaryDir folder;
    // A copy that counts its raises, and serves no Services object: a launch handing over would wait.
    QVSingleInstance running(bus.connect(QStringLiteral("copy")), QVSingleInstance::serviceName());
    int raised = 0;
    ASSERT_EQ(running.claim([&] { ++raised; }), QVSingleInstance::Primary);
    for (const auto &[arguments, code, says] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const auto program = launch(bus, folder.path(), {{"QT_QPA_PLATFORM", "offscreen"}}, arguments);
        program->closeWriteChannel();
        EXPECT_TRUE(endsWith(*program, code, 30000));
        const QString said =
            QString::fromUtf8(code == 0 ? program->readAllStandardOutput() : program->readAllStandardError());
        for (const QString &part : says)
            EXPECT_TRUE(said.contains(part)) << part.toStdString() << " not in: " << said.toStdString();
    }
    qvtest::spin(100);
    EXPECT_EQ(raised, 0);
}

// Launches at once against a running copy hand over through the bus alone: an X server with one
// connection left refuses none of them, as none connects to it.
TEST(HandOverLaunch, ABurstOfLaunchesHandsOverWithoutConnectingToTheDisplay) {
    qvtest::XvfbSession x11;
    if (!x11.isRunning())
        GTEST_SKIP() << "no Xvfb";
    qvtest::PrivateBus bus;
    QTemporaryDir folder;
    const auto start = [&](const QStringList &arguments) {
        return launch(bus, folder.path(), x11.childEnvironment(), arguments);
    };
    // Started with a text of its own, which offline and without a package ends in a box: the later
    // launches are answered all the same.
    const auto copy = start({"--show-translate", "Erste"});
    // Once the copy holds the name (else the launch could be the copy), the launch waits for it to serve.
    const QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return watcher.interface()->isServiceRegistered(QVSingleInstance::serviceName()).value(); },
        60000));
    ASSERT_TRUE(endsWith(*start({"--show-translate-in-agent", "Guten Morgen"}), 0));
    std::vector<xcb_connection_t *> taken;
    const auto release = qScopeGuard([&] {
        for (xcb_connection_t *connection : taken)
            xcb_disconnect(connection);
    });
    while (taken.size() < 4096 && (taken.empty() || xcb_connection_has_error(taken.back()) == 0))
        taken.push_back(xcb_connect(x11.display().toLocal8Bit().constData(), nullptr));
    // The refused connection and one more go: one is left.
    for (int i = 0; i < 2 && !taken.empty(); ++i, taken.pop_back())
        xcb_disconnect(taken.back());
    std::vector<std::unique_ptr<QProcess>> burst;
    for (int i = 0; i < 80; ++i)
        burst.push_back(start({"--show-translate-in-agent", QStringLiteral("Text %1").arg(i)}));
    for (const auto &program : burst)
        EXPECT_TRUE(endsWith(*program, 0)) << program->readAllStandardError().toStdString();
    EXPECT_EQ(copy->state(), QProcess::Running);
    EXPECT_TRUE(endsWith(*start({"--show-translate-in-agent", "Danach"}), 0));
    copy->terminate();
    EXPECT_TRUE(endsWith(*copy, 0));
}

// A launch waiting for a copy that holds the name but answers nothing says so after a moment,
// ends at once at a signal as the signal ends a program, and when its time runs out says the text
// may still be taken. A plain launch, waiting in its start for that copy to come forward, too.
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
    std::vector<std::unique_ptr<QProcess>> launches;
    for (const auto &[arguments, signal] : cases)
        launches.push_back(launch(bus, folder.path(), {{"QT_QPA_PLATFORM", "offscreen"}}, arguments));
    for (size_t i = 0; i < launches.size(); ++i) {
        const auto &[arguments, signal] = cases[i];
        SCOPED_TRACE(arguments.join(' ').toStdString() + " " + std::to_string(signal));
        QProcess &program = *launches[i];
        QByteArray said;
        const auto saidWaiting = [&] {
            said += program.readAllStandardError();
            return said.contains("Waiting for the running Quorvalde Translator") && said.contains("30 s");
        };
        // The plain launch says nothing: it is signalled as it waits.
        if (arguments.isEmpty())
            qvtest::spin(2000);
        else
            EXPECT_TRUE(qvtest::waitUntil(saidWaiting, signal ? 20000 : 60000)) << said.toStdString();
        // A process that has ended has no id: kill(0) would signal this test's own group.
        if (signal && program.processId() > 0)
            ::kill(pid_t(program.processId()), signal);
        if (!signal) {
            EXPECT_TRUE(endsWith(program, QVApplicationMain::kCommandLineErrorExitCode, 60000));
            EXPECT_TRUE((said + program.readAllStandardError()).contains("it may still take the text"));
            continue;
        }
        EXPECT_TRUE(qvtest::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 3000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(program.exitCode(), signal);
    }
}
