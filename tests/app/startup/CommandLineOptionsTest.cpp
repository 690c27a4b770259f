// The program's answer to what it does not run: help, its version, an option or a word it does not
// take, empty standard input. Each answers on the terminal and ends, with no window opened and the
// running copy neither raised nor handed anything.
#include "services/shortcuts/QVMServicesMenu.h"
#include "startup/QVApplicationMain.h"
#include "startup/QVSingleInstance.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CommandLineOptions, HelpVersionAndWhatIsNotTakenAreAnsweredWithoutAWindow) {
    // Every option the manual page lists, as its OPTIONS section spells it ("\-\-verbose").
    QFile manual(QStringLiteral(QV_MANUAL_PAGE));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    QStringList manualOptions;
    // Matches lines starting ".B" or ".BI" followed by an escaped long option, searching only from
    // ".SH OPTIONS" onward; stripping the backslashes turns "\-\-verbose" into "--verbose".
    for (const auto &match : QRegularExpression(QStringLiteral(R"(\n\.BI? (\\-\\-[a-z\\-]+))"))
                                 .globalMatch(page.mid(page.indexOf(QLatin1String(".SH OPTIONS")))))
        manualOptions << match.captured(1).remove(QLatin1Char('\\'));
    // Requiring at least five options makes a pattern that stops matching fail here, instead of
    // letting the help case pass with an empty list.
    ASSERT_GE(manualOptions.size(), 5);
    const struct {
        QStringList arguments;
        int code;
        QStringList says; // on standard output for 0, else on standard error
    } cases[] = {
        {{"--bogus"}, QVApplicationMain::kCommandLineErrorExitCode, {"Unknown option --bogus"}},
        {{"hello"}, QVApplicationMain::kCommandLineErrorExitCode, {"Unexpected argument hello"}},
        {{"-platform", "offscreen", "--show-translate", "Hallo", "Welt"},
         QVApplicationMain::kCommandLineErrorExitCode,
         {"Unexpected argument Welt"}},
        {{"--show-translate", "-"}, QVApplicationMain::kCommandLineErrorExitCode, {"standard input was empty"}},
        {{"--version"}, 0, {"quorvalde-translator 1.0.0"}},
        {{"--verbose", "--help"}, 0, manualOptions},
    };
    // A private bus with a registered provider and a claimed single-instance name stands in for a
    // running copy. Any handover by a launch would show up in reached, either as text passed to
    // the delegate or as "raised".
    qvtest::PrivateBus bus;
    QTemporaryDir runtime;
    const QDBusConnection connection = bus.connect(QStringLiteral("copy"));
    QObject copy;
    QStringList reached;
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    menu.setDelegate(&copy, [&](const QString &text, int) { reached << text; });
    // The shared menu instance is unregistered on every way out of the test, so later tests do not
    // find it still registered.
    const auto gone = qScopeGuard([&] { menu.unregisterProvider(); });
    ASSERT_TRUE(menu.registerProvider(connection));
    QVSingleInstance running(connection, QVSingleInstance::serviceName());
    ASSERT_EQ(running.claim([&] { reached << QStringLiteral("raised"); }), QVSingleInstance::Primary);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Each launch is pointed at the private bus and a runtime folder of its own, with the
        // offscreen platform so that no display is needed.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QV_APP_BINARY), c.arguments);
        // Closing the write channel at once is what gives "--show-translate -" empty standard
        // input.
        program.closeWriteChannel();
        if (!qvtest::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 30000))
            program.kill();
        program.waitForFinished();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.code);
        const QString said =
            QString::fromUtf8(c.code == 0 ? program.readAllStandardOutput() : program.readAllStandardError());
        for (const QString &part : c.says)
            EXPECT_TRUE(said.contains(part)) << part.toStdString() << " not in: " << said.toStdString();
    }
    // A short spin lets any late bus call reach the copy before reached is checked to be empty.
    qvtest::spin(100);
    EXPECT_TRUE(reached.isEmpty()) << reached.join(',').toStdString();
}
