#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The status a signal ends the program with at once, while a box before the loop shows; else -1.
volatile std::sig_atomic_t g_endCode = -1;
// Set once the application's loop has turned: a quit reaches it from then on.
volatile std::sig_atomic_t g_loopRuns = 0;
// The last signal whose quit went to the loop.
volatile std::sig_atomic_t g_received = 0;

// Only what is safe in a signal handler: the default comes back, and the loop hears of it.
void onSignal(int number) {
    if (g_endCode >= 0)
        ::_exit(g_endCode);
    std::signal(number, SIG_DFL);
    if (g_loopRuns == 0) {
        // Delivered again as the handler returns, now with its default: the process ends as the
        // signal ends one.
        std::raise(number);
        return;
    }
    g_received = number;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void TerminationSignals::install() {
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

void TerminationSignals::quitApplicationOnSignal() {
    static QPointer<QSocketNotifier> notifier;
    QCoreApplication *application = QCoreApplication::instance();
    install();
    if (g_pipe[0] < 0 || !application || notifier)
        return;
    notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(g_pipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    // Only the application's own loop runs it: the caller enters that loop next.
    QTimer::singleShot(0, application, [] { g_loopRuns = 1; });
}

TerminationSignals::EndAtOnce::EndAtOnce(int code) : m_previous(g_endCode) {
    // Set before looking: a signal between the two would otherwise take the slow road.
    g_endCode = code;
    if (g_received != 0) {
        std::fflush(nullptr);
        ::_exit(code);
    }
}

TerminationSignals::EndAtOnce::~EndAtOnce() {
    g_endCode = m_previous;
}

} // namespace platform
