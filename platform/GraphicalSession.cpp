/*
 * problem() takes the platform list from the arguments or the environment and tries each xcb or
 * wayland entry with a real connection. It returns empty at the first entry that answers, or at
 * any other platform name, and it keeps an X connection that answered in g_held.
 * guardApplicationStart installs guardedMessage as Qt's handler; guardedMessage holds back every
 * non-fatal message, and on a fatal one it writes one summary line and exits with the stored code.
 * release closes the held connection, restores the earlier handler and replays the held messages
 * through it.
 */
#include "platform/GraphicalSession.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// The value of Qt's own option (`-platform NAME` or `--platform NAME`), else `fallback`.
QString option(const QStringList &arguments, const char *name, const QString &fallback) {
    // Starts at 1 to skip the program's name; i + 1 < size means an option with no value after it
    // is ignored. Example: {"prog", "--platform", "offscreen"} gives "offscreen".
    const QString single = QLatin1Char('-') + QLatin1String(name);
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments.at(i) == single || arguments.at(i) == QLatin1Char('-') + single)
            return arguments.at(i + 1);
    return fallback;
}

// The connection that answered, held until the application has its own: an X server whose last
// client leaves resets, and refuses a connection made in that moment (Qt then aborts).
xcb_connection_t *g_held = nullptr;

void closeHeld() {
    if (g_held)
        xcb_disconnect(g_held);
    g_held = nullptr;
}

bool xServerAnswers(const QString &display) {
    if (display.isEmpty())
        return false;
    // xcb_connect returns a connection object even on failure, and that object must still be
    // disconnected.
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    // A previously held connection is closed first, so at most one is kept.
    closeHeld();
    g_held = connection;
    return true;
}

bool socketAnswers(const QByteArray &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the zeroed address supplies.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only whether connect succeeds matters; the socket is closed straight away.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// Where libwayland looks: WAYLAND_DISPLAY (by default wayland-0) in XDG_RUNTIME_DIR, unless absolute.
QString waylandSocket(const QProcessEnvironment &environment) {
    const QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    if (name.startsWith(QLatin1Char('/')))
        return name;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // An empty path is refused by socketAnswers, and problem then reports that XDG_RUNTIME_DIR is
    // not set.
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + name;
}

// Qt's messages while the application object is made, held so that a failed start says one line.
struct HeldMessage {
    // File, function and category are copied into byte arrays, so the replay does not hold on to
    // the caller's context pointers.
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
// Guards the flag, the exit code, the earlier handler and the held messages together.
QMutex g_guardLock;
bool g_guarding = false;
int g_guardCode = 0;
QtMessageHandler g_passOn = nullptr;
QList<HeldMessage> g_heldMessages;

void passOn(const HeldMessage &held) {
    const QMessageLogContext context(held.file.constData(), held.line, held.function.constData(),
                                     held.category.constData());
    if (g_passOn)
        g_passOn(held.type, context, held.text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(held.type, context, held.text)));
}

void guardedMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    QMutexLocker locker(&g_guardLock);
    if (type != QtFatalMsg) {
        g_heldMessages.append({type, context.file, context.function, context.category, context.line, text});
        return;
    }
    // Only warnings and worse become reasons; debug and info lines are left out of the summary.
    QStringList reasons;
    for (const HeldMessage &held : std::as_const(g_heldMessages))
        if (held.type != QtDebugMsg && held.type != QtInfoMsg)
            reasons << held.text.simplified();
    // Qt's own line ends with the platforms it offers; its advice to reinstall does not apply.
    const qsizetype offered = text.indexOf(QLatin1String("Available platform plugins are:"));
    // Example: a fatal text ending "Available platform plugins are: xcb, wayland." contributes
    // just that sentence.
    reasons << (offered >= 0 ? text.mid(offered) : text).simplified();
    const QString line =
        QStringLiteral(
            "no graphical session: the window system could not be started (%1); start the program "
            "inside a desktop session, or point DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM at one "
            "that works")
            .arg(reasons.join(QStringLiteral("; ")));
    std::fprintf(stderr, "%s\n", qPrintable(line));
    // _exit skips stdio's flush at exit, so all streams are flushed here first.
    std::fflush(nullptr);
    ::_exit(g_guardCode);
}

} // namespace

void GraphicalSession::guardApplicationStart(int exitCode) {
    QMutexLocker locker(&g_guardLock);
    // The code is updated on every call, but the handler is installed only once; a second install
    // would save guardedMessage itself as g_passOn, and passOn would then loop back into it.
    g_guardCode = exitCode;
    if (g_guarding)
        return;
    g_guarding = true;
    g_passOn = qInstallMessageHandler(guardedMessage);
}

void GraphicalSession::release() {
    // The connection is closed even when no guard was set.
    closeHeld();
    QList<HeldMessage> held;
    {
        QMutexLocker locker(&g_guardLock);
        if (!g_guarding)
            return;
        g_guarding = false;
        qInstallMessageHandler(g_passOn);
        // The messages are swapped out under the lock and replayed after it is released.
        held.swap(g_heldMessages);
    }
    for (const HeldMessage &message : std::as_const(held))
        passOn(message);
}

QString GraphicalSession::problem(const QStringList &arguments, const QProcessEnvironment &environment) {
    const bool waylandSession =
        environment.contains(QStringLiteral("WAYLAND_DISPLAY")) ||
        environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    const QString chosen =
        option(arguments, "platform", environment.value(QStringLiteral("QT_QPA_PLATFORM")));
    // An explicit choice wins. Example: QT_QPA_PLATFORM unset with WAYLAND_DISPLAY set gives
    // "wayland;xcb", so xcb is tried only when Wayland does not answer.
    const QString platforms = !chosen.isEmpty() ? chosen
                              : waylandSession  ? QStringLiteral("wayland;xcb")
                                                : QStringLiteral("xcb");
    const QString display = option(arguments, "display", environment.value(QStringLiteral("DISPLAY")));
    const QString socket = waylandSocket(environment);
    QStringList tried;
    for (const QString &entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Drops options after a colon, so "wayland:foo" is checked as "wayland"; "wayland-egl"
        // also matches by its prefix.
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("xcb")) {
            if (xServerAnswers(display))
                return {};
            tried << (display.isEmpty() ? QStringLiteral("xcb: DISPLAY is not set")
                                        : QStringLiteral("xcb: no X server answers at %1").arg(display));
        } else if (name.startsWith(QLatin1String("wayland"))) {
            // A socket handed over by the compositor that started this program.
            if (environment.contains(QStringLiteral("WAYLAND_SOCKET")) ||
                socketAnswers(QFile::encodeName(socket)))
                return {};
            tried << (socket.isEmpty() ? QStringLiteral("%1: XDG_RUNTIME_DIR is not set").arg(name)
                                       : QStringLiteral("%1: no compositor answers at %2").arg(name, socket));
        } else {
            // Any other platform needs no display, so the check stops with no problem.
            return {};
        }
    }
    // Reached only when no entry answered; each failed entry adds one reason to the message.
    return QStringLiteral("no graphical session: DISPLAY and WAYLAND_DISPLAY name no display that answers "
                          "(%1); start it inside a desktop session, or point DISPLAY or WAYLAND_DISPLAY "
                          "at a running one")
        .arg(tried.join(QStringLiteral("; ")));
}

} // namespace platform
