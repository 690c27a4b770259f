#include "startup/QVApplicationMain.h"

#include "core/DevLog.h"
#include "core/DevLogWarning.h"
#include "core/DevLogger.h"
#include "core/mapping/MCJSONDateTransformer.h"
#include "core/mapping/ObjectStoreReporting.h"
#include "merovantia/MFDataManager.h"
#include "platform/BackendConfig.h"
#include "platform/Bundle.h"
#include "platform/CrashReporter.h"
#include "platform/GraphicalSession.h"
#include "platform/ProblemReporter.h"
#include "platform/SystemLog.h"
#include "platform/TerminationSignals.h"
#include "services/offline/QVMSynaptraService.h"
#include "services/shortcuts/QVMServicesCommandLine.h"
#include "services/shortcuts/QVMServicesMenu.h"
#include "startup/AppDelegate.h"
#include "startup/QVCommandLineOptions.h"
#include "startup/QVLaunchPreload.h"
#include "startup/QVLaunchSource.h"
#include "startup/QVMInterfaceHookCatalogue.h"
#include "startup/QVSingleInstance.h"
#include "startup/QVSystemLaunchDependencies.h"
#include "startup/QVWebModule.h"
#include "ui/foundation/QVMAccessibility.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/style/QVMApplicationStyle.h"
#include "ui/window/QVMFirstFrame.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace QVApplicationMain {

namespace {

[[noreturn]] void reportTerminate() {
    // Uncaught exceptions crash the program, as "NSApplicationCrashOnExceptions" asks, but reported first.
    try {
        if (const std::exception_ptr pending = std::current_exception())
            std::rethrow_exception(pending);
        DevLogger::logNonFatal(QStringLiteral("terminate"), {});
    } catch (const std::exception &exception) {
        DevLogger::logException(exception, QStringLiteral("terminate"));
    } catch (...) {
        DevLogger::logNonFatal(QStringLiteral("terminate"),
                               {{QStringLiteral("exception"), QStringLiteral("unknown")}});
    }
    std::abort();
}

constexpr int kRunHere = -1;

QVMServicesCommandLine::Action commandLineAction(const QStringList &arguments) {
    return QVMServicesCommandLine::parse(arguments, [] {
        return QVMServicesCommandLine::readStandardInput(stdin, QVMServicesMenu::kMaximumBytes);
    });
}

int leaveSaying(const QString &line, int code) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    return code;
}

// 0 once a running copy took the command line's text or action, the code to leave with when it
// cannot be run, or kRunHere for this launch to run it. Waits up to kHandOverWaitMs for a copy
// still starting or busy, saying so on the terminal after a moment.
int handOver(const QVMServicesCommandLine::Action &action) {
    if (!action.error.isEmpty())
        return leaveSaying(action.error, kCommandLineErrorExitCode);
    if (!action.isSet())
        return kRunHere;
    // A connection of its own, closed before the application is made: the shared session bus made
    // under the short-lived core application would be left with no one reading what comes to it.
    const QString connectionName = QStringLiteral("quorvalde-hand-over");
    const auto close = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connectionName); });
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    const QString name = QVSingleInstance::serviceName();
    QVMServicesCommandLine::WaitCalls calls;
    // As a launch that lost the name to it would: the copy comes forward once it can.
    calls.starting = [bus, name] { QVSingleInstance::askToRaise(bus, name); };
    calls.stillWaiting = [] {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QString::fromLatin1(kWaitingMessage).arg(kHandOverWaitMs / 1000)));
        std::fflush(stderr);
    };
    QString refusal;
    switch (QVMServicesCommandLine::forwardWhenServed(action, bus, name, &refusal, kHandOverWaitMs, calls)) {
    case QVMServicesCommandLine::Forward::Delivered:
        return 0;
    case QVMServicesCommandLine::Forward::Refused:
        return leaveSaying(refusal, kCommandLineErrorExitCode);
    case QVMServicesCommandLine::Forward::Unanswered:
        return leaveSaying(QString::fromLatin1(kUnansweredMessage).arg(kHandOverWaitMs / 1000),
                           kCommandLineErrorExitCode);
    case QVMServicesCommandLine::Forward::NoInstance:
        break;
    }
    return kRunHere;
}

} // namespace

void installCrashReporting() {
    platform::CrashReporter::shared();
    std::set_terminate(reportTerminate);
}

int run(int argc, char **argv) {
    // Before anything can wait: a signal ends the start at any moment.
    platform::TerminationSignals::install();
    // The log keeps every line; the terminal shows warnings and errors unless asked for all.
    bool engineCheck = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kVerboseOption) == 0)
            platform::SystemLog::setVerbose(true);
        engineCheck = engineCheck || std::strcmp(argv[i], QVWebModule::kEngineCheckOption) == 0;
    }
    platform::SystemLog::installQtMessageHandler();
    // The backend's dates are parsed by named transformers that must exist before anything maps JSON.
    MCJSONDateTransformer::load();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!engineCheck) {
        const QVCommandLineOptions::Check options = QVCommandLineOptions::check(arguments);
        if (!options.error.isEmpty())
            return leaveSaying(options.error, kCommandLineErrorExitCode);
        if (options.request != QVCommandLineOptions::Request::Run) {
            const QString answer = options.request == QVCommandLineOptions::Request::Help
                                       ? QVCommandLineOptions::usage()
                                       : QVCommandLineOptions::version() + QLatin1Char('\n');
            std::fputs(qPrintable(answer), stdout);
            return 0;
        }
    }
    // A text or an action for the program: a running one gets it instead of being raised. Handing
    // it over needs only the session bus, never a display: a burst of launches opens no
    // connection to the X server, and a launch without a display still hands over.
    const QVMServicesCommandLine::Action action =
        engineCheck ? QVMServicesCommandLine::Action() : commandLineAction(arguments);
    if (!action.error.isEmpty())
        return leaveSaying(action.error, kCommandLineErrorExitCode);
    if (action.isSet()) {
        const QCoreApplication core(argc, argv);
        if (const int handed = handOver(action); handed != kRunHere)
            return handed;
    }

    // Without a display Qt would abort in QApplication's constructor.
    const QString noDisplay =
        platform::GraphicalSession::problem(arguments, QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty())
        return leaveSaying(noDisplay, kNoDisplayExitCode);

    // What the check cannot see ends in one line too: a display that refuses the application's
    // own connection, a platform Qt does not have or cannot start.
    platform::GraphicalSession::guardApplicationStart(kNoDisplayExitCode);
    // No Qt::AA_ShareOpenGLContexts: the web module makes the shared GL context when it loads.
    QApplication app(argc, argv);
    platform::GraphicalSession::release();
    // After the application, so that every return joins its thread before the application goes:
    // its work uses the platform integration and Qt's global thread pool, which go with it.
    QVLaunchPreload preload;
    QApplication::setApplicationName(QStringLiteral("quorvalde-translator"));
    QApplication::setOrganizationName(QStringLiteral("Quorvalde"));
    QApplication::setApplicationVersion(QStringLiteral(QV_SHORT_VERSION));
    // Only the web engine's start, for a running copy about to show its first web page.
    if (engineCheck)
        return QVWebModule::startEngineHere();
    // The desktop entry is named after the bus name: Wayland compositors match windows to it.
    QGuiApplication::setDesktopFileName(platform::Bundle::bundleIdentifier());
    QVMApplicationStyle::install();
    QVMAccessibility::install();

    platform::BackendConfig::checkEnvironment();
    // Problems the platform layers cannot hand to a caller become non-fatal reports.
    platform::setProblemHandler(
        [](const QString &name, const QVariantMap &info) { DevLogger::logNonFatal(name, info); });
    installObjectStoreReporter();
    MFDataManager::setFailureReporter(
        [](const platform::Error &error, const QString &message) { DevLogger::logError(error, message); });

    std::unique_ptr<AppDelegate> delegate;
    // Before the store is opened: a second launch must not touch it.
    QVSingleInstance instance(QDBusConnection::sessionBus(), QVSingleInstance::serviceName());
    if (instance.claim([&delegate] {
            if (delegate)
                delegate->activateMainWindow();
        }) == QVSingleInstance::ActivatedOther) {
        DevLog(QStringLiteral("[instance] the running window was brought forward"));
        // Another launch took the name since the hand-over above: the action goes to it.
        const int handed = action.isSet() ? handOver(action) : 0;
        return handed != kRunHere
                   ? handed
                   : leaveSaying(QString::fromLatin1(kNotTakenMessage), kCommandLineErrorExitCode);
    }
    preload.applicationReady();

    QVMInterfaceHookCatalogue::install(QVMInterfaceFactory::shared(), QVMInterfaceHooks::shared());
    delegate = std::make_unique<AppDelegate>(
        std::make_unique<QVSystemLaunchDependencies>(),
        QVLaunchSource::sourceFor(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment()));
    delegate->attachToApplication(&app);
    if (!delegate->applicationDidFinishLaunching())
        return AppDelegate::kStoreRefusedExitCode;
    // Handed over once the window is on the screen, with the work that waited for it.
    if (action.isSet())
        QVMFirstFrame::whenDrawn([&app, action] {
            QTimer::singleShot(0, &app, [action] { QVMServicesCommandLine::perform(action); });
        });
    // From the loop's first turn, a signal quits as Quit does.
    platform::TerminationSignals::quitApplicationOnSignal();
    const int code = app.exec();
    // No engine answer can reach the application from now on, and no waiting load starts.
    if (QVMSynaptraService *engine = QVMSynaptraService::sharedInstanceIfMade())
        engine->stopForExit();
    delegate.reset();
    return code;
}

int exit(int code) {
    QVMSynaptraService *engine = QVMSynaptraService::sharedInstanceIfMade();
    if (!engine || engine->waitUntilIdle(kEngineExitWaitMs))
        return code;
    // Every write was committed as it was made on the main thread (the engine's thread writes
    // nothing) and the settings are written at once; only the buffered output is left to flush.
    DevLogWarning(QString::fromLatin1(kFastExitLog));
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace QVApplicationMain
