#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace platform {

// Whether a window can be opened here, asked before the application object is made: without a
// display that answers, QGuiApplication's constructor aborts the process (SIGABRT). It follows
// Qt's own choice: `-platform` or QT_QPA_PLATFORM, a fallback list such as "wayland;xcb" (any
// entry that connects will do), by default wayland first when WAYLAND_DISPLAY or
// XDG_SESSION_TYPE=wayland says so, then xcb. Platforms other than xcb and wayland (offscreen,
// minimal, vnc...) need no display. It connects for real: to the X server, to the Wayland socket.
//
// The X connection that answered stays open until release(): the server resets when its last
// client leaves, and would refuse the application's own connection in that moment. What the
// check cannot see (a platform it does not know, a device missing, a display that refuses the
// application's connection a moment later: its client limit, a server gone) ends in Qt's fatal
// message; guardApplicationStart() turns that into one line and a status instead of an abort.
//
//   const QString problem = GraphicalSession::problem(arguments, environment);
//   if (!problem.isEmpty())
//       return leaveSaying(problem); // one line for the terminal
//   GraphicalSession::guardApplicationStart(kNoDisplayExitCode);
//   QApplication app(argc, argv);
//   GraphicalSession::release();
class GraphicalSession {
public:
    // Empty when a window can be opened; else one line saying why not and what to do.
    static QString problem(const QStringList &arguments, const QProcessEnvironment &environment);
    // Until release(), Qt's fatal message ends the process with `exitCode` and one line on standard
    // error naming Qt's reasons; Qt's other messages meanwhile wait and are passed on at release().
    static void guardApplicationStart(int exitCode);
    // Closes the connection problem() held, once the application has its own, and ends the guard.
    static void release();

    GraphicalSession() = delete;
};

} // namespace platform
