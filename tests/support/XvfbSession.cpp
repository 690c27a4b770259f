/*
 * Runs a private X server for tests: each constructor starts Xvfb and reads the display number it
 * prints, then, when asked, starts trayer or openbox with DISPLAY set to that display. m_display
 * stays empty when the server did not come up, and neither the tray nor the window manager is
 * started in that case. The destructor stops the window manager, then the tray, then the server,
 * each with terminate and then kill. childEnvironment() passes the display and the xcb platform on
 * to child tests.
 */
#include "XvfbSession.h"

#include "EventLoop.h"

#include <QProcessEnvironment>
#include <QVariantMap>

namespace qvtest {

// The default screen is 1280x800; startTray() itself declines when the server gave no display.
XvfbSession::XvfbSession(Tray tray) : m_server(std::make_unique<QProcess>()) {
    startServer({1280, 800});
    if (tray == WithTray)
        startTray();
}

XvfbSession::XvfbSession(const QSize &screen, bool windowManager) : m_server(std::make_unique<QProcess>()) {
    startServer(screen);
    // No window manager when none was asked for or the server never reported a display.
    if (!windowManager || m_display.isEmpty())
        return;
    m_windowManager = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager->setProcessEnvironment(env);
    m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // A failed start leaves m_windowManager null, so hasWindowManager() reports false.
    if (!m_windowManager->waitForStarted(5000)) {
        m_windowManager.reset();
        return;
    }
    // Managing once it has taken the screen's selection of a window manager.
    QProcess owner;
    owner.setProcessEnvironment(env);
    // xprop is started again on each try until the root window names a supporting window, for up
    // to 10 s; the result is not checked, so the constructor returns either way.
    waitUntil(
        [&] {
            owner.start(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            owner.waitForFinished(2000);
            return owner.readAllStandardOutput().contains("window id");
        },
        10000);
}

void XvfbSession::startServer(const QSize &screen) {
    // -displayfd 1: the server chooses a free display and writes its number on standard output.
    m_server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server->waitForStarted(5000))
        return;
    // readLine() needs a whole line; after 10 s without one, m_display stays empty and isRunning()
    // is false.
    if (!waitUntil([this] { return m_server->canReadLine(); }, 10000))
        return;
    const QString number = QString::fromLatin1(m_server->readLine().trimmed());
    if (number.isEmpty())
        return;
    // A reported "99" becomes ":99".
    m_display = QLatin1Char(':') + number;
}

bool XvfbSession::startTray() {
    // A tray already running is kept and reported, so a second call never starts another trayer.
    if (m_display.isEmpty() || hasTray())
        return hasTray();
    m_tray = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_tray->setProcessEnvironment(env);
    m_tray->start(QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                   QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("30")});
    if (!m_tray->waitForStarted(5000))
        m_tray.reset();
    return hasTray();
}

XvfbSession::~XvfbSession() {
    // Clients stop before the server they are connected to; pointers never set are skipped.
    for (QProcess *process : {m_windowManager.get(), m_tray.get(), m_server.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            // Five seconds to exit after terminate, then kill with two more.
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }
}

QVariantMap XvfbSession::childEnvironment() const {
    return {{QStringLiteral("DISPLAY"), m_display},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
            {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11")}};
}

} // namespace qvtest
