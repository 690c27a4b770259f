// The program started on a bus of the test's own, where the test stands in for the running copy.
#include "services/shortcuts/QVMServicesMenu.h"
#include "startup/QVApplicationMain.h"
#include "startup/QVSingleInstance.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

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
        EXPECT_TRUE(handed || said.contains(outcome)) << said.toStdString();
        EXPECT_EQ(program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                  handed ? 0 : QVApplicationMain::kNoDisplayExitCode);
        qvtest::waitUntil([&] { return !received.isEmpty(); }, handed ? 5000 : 0);
        EXPECT_EQ(received.join(',').toStdString(), handed ? outcome : "");
        bus.disconnect(QStringLiteral("copy"));
    }
}
