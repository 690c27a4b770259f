#pragma once

namespace platform {

// A session that ends (logout, `systemctl --user stop`, `kill`) sends SIGTERM, a terminal
// SIGINT or SIGHUP: each ends the program as Quit does, through the application's event
// loop, instead of cutting it off mid-write. A second signal, while the first quit is on its
// way, ends the program at once, as the default would.
//
//   QApplication app(argc, argv);
//   platform::TerminationSignals::quitApplicationOnSignal();
class TerminationSignals {
public:
    // Call on the main thread once the application object exists.
    static void quitApplicationOnSignal();

    // While one lives, a signal ends the program at once with `code`, the status its OK gives, for a
    // box shown before the application's loop runs: a quit ends only that loop, so the box would
    // stay. A signal that came earlier in the start, its quit still waiting for that loop, does too.
    //
    //   const TerminationSignals::EndAtOnce ending(kStoreRefusedExitCode);
    //   showBlockingAlert(title, text);
    class EndAtOnce {
    public:
        explicit EndAtOnce(int code);
        ~EndAtOnce();
        EndAtOnce(const EndAtOnce &) = delete;
        EndAtOnce &operator=(const EndAtOnce &) = delete;

    private:
        int m_previous;
    };

    TerminationSignals() = delete;
};

} // namespace platform
