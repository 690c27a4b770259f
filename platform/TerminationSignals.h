#pragma once

namespace platform {

// A session that ends (logout, `systemctl --user stop`, `kill`) sends SIGTERM, a terminal
// SIGINT or SIGHUP. While the program starts, each ends it at once with the status the signal
// gives: a start may wait on the bus or in a nested loop, where a quit would be lost. Once the
// application's loop runs, each ends the program as Quit does, through that loop, instead of
// cutting it off mid-write; a second signal, while the first quit is on its way, ends it at once.
//
//   platform::TerminationSignals::install();        // first thing in main
//   QApplication app(argc, argv);
//   ...
//   platform::TerminationSignals::quitApplicationOnSignal();
//   return app.exec();
class TerminationSignals {
public:
    // Call once, first, on the main thread; no application object is needed.
    static void install();
    // Call on the main thread right before the application's loop runs: from its first turn, a
    // signal quits through that loop.
    static void quitApplicationOnSignal();

    // While one lives, a signal ends the program at once with `code`, the status its OK gives, for a
    // box shown before the application's loop runs. A signal whose quit already waits for the
    // loop does too.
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
