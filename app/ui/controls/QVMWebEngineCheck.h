#pragma once

#include "ui/controls/QVMPageViewLimits.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

// Whether web views may be made in this process. A web engine that cannot start (its helper
// program or resources missing, a sandbox it cannot have) ends the process it starts in, so
// before the first web view the engine is started in a process of its own, the program itself
// with a command that does only that; web views are made here only when it started. An engine
// that started is remembered with what its start depends on (the user, the web engine's
// environment, its library, helper program and resources), and is not checked again while those
// stay as they were. Without a command (a program that links the web views itself) the engine is
// taken to start. As root the engine starts only without its sandbox, which the program never
// turns off itself: without the user's own QTWEBENGINE_DISABLE_SANDBOX the answer is no at once,
// and failure() says why. Main thread only.
//
//   QVMWebEngineCheck::shared().setCommand(program, {"--check-web-engine"});   // once, at load
//   QVMWebEngineCheck::shared().whenKnown(this, [this](bool ready) {
//       if (ready) addWebView(); else showNoWebView();
//   });
class QVMWebEngineCheck : public QObject {
    Q_OBJECT
public:
    enum class State { Unknown, Checking, Ready, Failed };
    // Why the engine does not start: its own exit, root without the switch that turns its sandbox
    // off (the windows then say how to set it), or a limit of this process too low for it: its
    // address space or its open files (the windows then say which).
    enum class Failure { None, EngineEnded, RootWithSandbox, MemoryLimit, DescriptorLimit };

    static QVMWebEngineCheck &shared();

    void setCommand(const QString &program, const QStringList &arguments);
    State state() const { return m_state; }
    Failure failure() const { return m_failure; }

    // Runs `then` once the answer is known, at once when it already is; not at all once `context`
    // is gone. The first call starts the check. Every call first looks at this process's limits
    // (QVMPageViewLimits): the engine starts in this process, which holds more than the check's
    // did, so a limit that leaves it too little room is a failure at once.
    void whenKnown(QObject *context, std::function<void(bool ready)> then);

    // The check's side: starts the engine in this process, up to its first page; 0 when it did.
    static int startEngineHere();

    // What an engine's start depends on here, as one text.
    static QString startConditions();
    // True for root (real or effective) when the environment leaves the engine's sandbox on.
    static bool rootWithSandbox();

    // How long the check's process may take before the engine counts as not starting.
    static constexpr int kCheckTimeoutMs = 30000;

    // In place of the pages after a limit failure, in the interface language, with the limit.
    QString limitMessage() const;

signals:
    void known(bool ready);

private:
    QVMWebEngineCheck() = default;
    void start();
    void finish(bool ready, const QString &why, Failure failure = Failure::EngineEnded);
    static QString rememberedPath();

    QString m_program;
    QStringList m_arguments;
    State m_state = State::Unknown;
    Failure m_failure = Failure::None;
    QVMPageViewLimits::Verdict m_limits; // of a limit failure
    QPointer<QProcess> m_process;
};
