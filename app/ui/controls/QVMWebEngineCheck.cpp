/*
 * Answers once per process whether the web engine can start, without risking this process.
 * whenKnown first tests this process's limits and the root sandbox case, then takes "ready" at
 * once when there is no command or when the remembered conditions text equals the current one.
 * Otherwise it starts the command in a child process with the offscreen platform and waits for its
 * exit. finish turns Checking into Ready or Failed and emits known, which the one-shot callbacks
 * wait on. startEngineHere is what that child runs.
 */
#include "QVMWebEngineCheck.h"

#include "core/DevLog.h"
#include "core/DevLogWarning.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Gives "path size msecs" or "path missing", so a replaced, resized or removed file changes the
// conditions text and forces a new check.
QString describeFile(const QString &path) {
    const QFileInfo file(path);
    return path + QLatin1Char(' ') +
           (file.exists() ? QString::number(file.size()) + QLatin1Char(' ') +
                                QString::number(file.lastModified().toMSecsSinceEpoch())
                          : QStringLiteral("missing"));
}

} // namespace

// Allocated once and never deleted, with no parent, so the checker lives until the process exits.
QVMWebEngineCheck &QVMWebEngineCheck::shared() {
    static QVMWebEngineCheck *check = new QVMWebEngineCheck;
    return *check;
}

void QVMWebEngineCheck::setCommand(const QString &program, const QStringList &arguments) {
    m_program = program;
    m_arguments = arguments;
}

QString QVMWebEngineCheck::rememberedPath() {
    return QDir(platform::AppPaths::ensurePrivate(platform::AppPaths::caches()))
        .filePath(QStringLiteral("web-engine-started"));
}

// One entry per line; the whole text is compared exactly with the remembered file. An unset
// variable and an empty one both give "NAME=".
QString QVMWebEngineCheck::startConditions() {
    QStringList conditions{QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
                           QStringLiteral("uid %1 %2").arg(getuid()).arg(geteuid())};
    for (const char *name :
         {"QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINEPROCESS_PATH",
          "QTWEBENGINE_RESOURCES_PATH", "QTWEBENGINE_LOCALES_PATH", "QTWEBENGINE_DICTIONARIES_PATH"})
        conditions.append(QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name));
    // The engine's library as it is loaded here, and what it looks for beside Qt.
    Dl_info library{};
    // dladdr names the shared object holding this symbol, which is the web engine library actually
    // loaded; when it fails the entry is left out.
    if (dladdr(reinterpret_cast<const void *>(&QWebEngineProfile::staticMetaObject), &library) &&
        library.dli_fname)
        conditions.append(describeFile(QString::fromLocal8Bit(library.dli_fname)));
    conditions.append(describeFile(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                   QStringLiteral("/QtWebEngineProcess")));
    conditions.append(
        describeFile(QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources")));
    // A start under other limits proves nothing: the check's process inherits this one's.
    for (const auto &[name, resource] : {std::pair{"as", RLIMIT_AS}, std::pair{"nofile", RLIMIT_NOFILE}}) {
        rlimit limit{};
        getrlimit(resource, &limit);
        conditions.append(QStringLiteral("limit %1 %2").arg(QLatin1String(name)).arg(limit.rlim_cur));
    }
    return conditions.join(QLatin1Char('\n'));
}

bool QVMWebEngineCheck::rootWithSandbox() {
    // Any value of QTWEBENGINE_DISABLE_SANDBOX, even empty, counts as set; a "--no-sandbox"
    // anywhere in the flags also counts.
    return (getuid() == 0 || geteuid() == 0) && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") &&
           !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
}

QString QVMWebEngineCheck::limitMessage() const {
    return QVMPageViewLimits::message(m_limits);
}

// Limits are tested on every call unless already Failed, so an earlier Ready can still become
// Failed. State goes to Checking before finish because finish ignores any other state; a check
// already running is then answered false, and its later exit is ignored.
void QVMWebEngineCheck::whenKnown(QObject *context, std::function<void(bool ready)> then) {
    if (m_state != State::Failed) {
        const QVMPageViewLimits::Verdict limits = QVMPageViewLimits::check();
        if (limits.failure != QVMPageViewLimits::Failure::None) {
            m_state = State::Checking;
            m_limits = limits;
            finish(false, limits.detail,
                   limits.failure == QVMPageViewLimits::Failure::AddressSpace ? Failure::MemoryLimit
                                                                              : Failure::DescriptorLimit);
        }
    }
    // Only before any check, so a root process that already has an answer keeps it.
    if (m_state == State::Unknown && rootWithSandbox()) {
        // The engine would end the process it starts in; pages are never shown unsandboxed
        // unless the user asked for it.
        m_state = State::Checking;
        finish(false, QStringLiteral("running as root without QTWEBENGINE_DISABLE_SANDBOX=1"),
               Failure::RootWithSandbox);
    }
    if (m_state == State::Unknown && m_program.isEmpty())
        m_state = State::Ready;
    if (m_state == State::Unknown) {
        QFile remembered(rememberedPath());
        // Any difference in the text, such as a changed limit or a moved library, means the engine
        // is checked again.
        if (remembered.open(QIODevice::ReadOnly) &&
            QString::fromUtf8(remembered.readAll()) == startConditions()) {
            DevLog(QStringLiteral("[web] the web engine started before as it would now: not checked again"));
            m_state = State::Ready;
        }
    }
    // A known answer runs `then` synchronously, before whenKnown returns.
    if (m_state == State::Ready || m_state == State::Failed) {
        then(m_state == State::Ready);
        return;
    }
    QPointer<QObject> guard(context);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &QVMWebEngineCheck::known, context, [guard, then, connection](bool ready) {
        disconnect(*connection);
        if (guard)
            then(ready);
    });
    // While Checking, later callers only queue; just one child runs.
    if (m_state == State::Unknown)
        start();
}

void QVMWebEngineCheck::start() {
    m_state = State::Checking;
    auto *process = new QProcess(this);
    m_process = process;
    // Merged channels make the last output line the reason logged, from whichever stream.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Its own display is not needed to start the engine, and no GL driver is loaded for it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    connect(process, &QProcess::finished, this,
            [this, process, elapsed](int code, QProcess::ExitStatus status) {
                // A kill by the timeout ends as CrashExit, so it counts as not starting.
                const bool ready = status == QProcess::NormalExit && code == 0;
                // Trimming first keeps a trailing newline from making the last line empty.
                const QList<QByteArray> lines = process->readAll().trimmed().split('\n');
                process->deleteLater();
                if (ready) {
                    DevLog(QStringLiteral("[web] the web engine starts (checked in %@ ms)"),
                           QString::number(elapsed->elapsed()));
                    // QSaveFile writes to a temporary file and replaces the old one only on
                    // commit, so a failed write leaves no partial conditions.
                    QSaveFile remembered(rememberedPath());
                    if (remembered.open(QIODevice::WriteOnly)) {
                        remembered.write(startConditions().toUtf8());
                        remembered.commit();
                    }
                }
                finish(ready, QString::fromLocal8Bit(lines.last()));
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Other errors are followed by finished, which reports them; FailedToStart is not, so only
        // it finishes here.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        finish(false, process->errorString());
    });
    // An engine that hangs at its start cannot show pages either.
    QTimer::singleShot(kCheckTimeoutMs, process, [process] { process->kill(); });
    process->start(m_program, m_arguments);
}

void QVMWebEngineCheck::finish(bool ready, const QString &why, Failure failure) {
    if (m_state != State::Checking)
        return;
    m_state = ready ? State::Ready : State::Failed;
    m_failure = ready ? Failure::None : failure;
    if (!ready)
        DevLogWarning(QStringLiteral("[web] the web engine does not start, so web pages are not shown: %@"),
                      why);
    emit known(ready);
}

// Reaching the return means the engine survived its first page; the process's exit code then tells
// the parent it started.
int QVMWebEngineCheck::startEngineHere() {
    // The engine starts with its first page, and ends this process there when it cannot.
    QWebEngineProfile profile;
    { QWebEnginePage page(&profile); }
    QCoreApplication::processEvents();
    return 0;
}
