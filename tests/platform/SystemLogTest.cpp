// Every line reaches the program's log (syslog) at its level; the terminal shows only warnings
// and errors unless verbose, whether the line is ours or one of Qt's messages.
#include "platform/SystemLog.h"

#include "support/ChildProcess.h"

#include <QLoggingCategory>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::SystemLog;

namespace {

// Standard error into a file for as long as it lives.
class CapturedStandardError {
public:
    CapturedStandardError() {
        m_file.open();
        // Flushed first: text still buffered from earlier writes would otherwise end up in the
        // capture file.
        std::fflush(stderr);
        // The terminal's descriptor is kept so restore() can put it back on descriptor 2.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStandardError() { restore(); }
    // Restores before reading: the flush in restore() pushes every buffered byte into the file,
    // and since descriptor 2 shared the file's offset, the read starts again from 0.
    QByteArray text() {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    // Does its work once: m_saved is -1 afterwards, so text() followed by the destructor restores
    // only one time.
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The case for this category expects the log to prefix its name, as "qv.test: line QD".
Q_LOGGING_CATEGORY(lcTest, "qv.test")

} // namespace

// Every case runs twice, first without and then with verbose; the terminal must show the line when
// the case is onTerminal or verbose is set.
TEST(SystemLog, TheTerminalShowsWarningsAndErrorsUnlessVerboseAndTheLogKeepsEveryLine) {
    const struct {
        const char *name;
        std::function<void()> write;
        // The expected level; the writer gets it combined with LOG_USER.
        int priority;
        bool onTerminal;  // by default
        const char *text; // as the log and the terminal have it
    } cases[] = {
        {"an error", [] { SystemLog::write(QStringLiteral("line E"), SystemLog::Error); }, LOG_ERR, true,
         "line E"},
        {"a warning", [] { SystemLog::write(QStringLiteral("line W"), SystemLog::Warning); }, LOG_WARNING,
         true, "line W"},
        {"Qt's warning", [] { qWarning("line QW"); }, LOG_WARNING, true, "line QW"},
        // Qt's file dialogs, walked by a screen reader: nothing anyone could act on.
        {"Qt's accessible table missing a cell",
         [] { qWarning("QAccessibleTable::child: Invalid index at: 0 3"); }, LOG_DEBUG, false,
         "QAccessibleTable::child: Invalid index at: 0 3"},
        {"a diagnostic line", [] { SystemLog::write(QStringLiteral("[VC] viewDidLoad X")); }, LOG_INFO, false,
         "[VC] viewDidLoad X"},
        {"Qt's information", [] { qInfo("line QI"); }, LOG_INFO, false, "line QI"},
        {"a category's debug line", [] { qCDebug(lcTest, "line QD"); }, LOG_DEBUG, false, "qv.test: line QD"},
        // A mail address holds the user's text: Qt's lines about one nothing opened keep its scheme.
        {"no launcher", [] { qWarning("Unable to detect a launcher for 'mailto:?body=Guten Morgen'"); },
         LOG_WARNING, true, "Unable to detect a launcher for 'mailto:\u2026'"},
        {"a launch that failed", [] { qWarning("Launch failed (xdg-open mailto:?body=Guten Morgen)"); },
         LOG_WARNING, true, "Launch failed (xdg-open mailto:\u2026)"},
        {"a launcher with arguments",
         [] { qWarning("Launch failed (run-mail --new mailto:?body=Guten Morgen)"); }, LOG_WARNING, true,
         "Launch failed (run-mail --new mailto:\u2026)"},
        {"a line that looks like a format",
         [] { SystemLog::write(QStringLiteral("100%s %n"), SystemLog::Error); }, LOG_ERR, true, "100%s %n"},
    };
    QList<QPair<int, QByteArray>> logged;
    // Replaces the real system log with a recorder, so each write can be checked for exactly one
    // entry.
    SystemLog::setSyslogWriter([&](int priority, const QByteArray &text) {
        logged.append({priority, text});
    });
    // Routes qWarning, qInfo and qCDebug through SystemLog; without it the Qt cases would never
    // reach the recorder.
    SystemLog::installQtMessageHandler();
    for (const bool verbose : {false, true}) {
        SystemLog::setVerbose(verbose);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (verbose ? ", verbose" : ""));
            logged.clear();
            // A capture per case, so shown holds only this case's output.
            CapturedStandardError terminal;
            c.write();
            // text() restores the terminal before the assertions, so a failure message is printed
            // where it can be seen.
            const QByteArray shown = terminal.text();
            ASSERT_EQ(logged.size(), 1);
            EXPECT_EQ(logged.first().first, LOG_USER | c.priority);
            EXPECT_EQ(logged.first().second.toStdString(), c.text);
            // The terminal prints something, then a space, before the text; a case the terminal
            // hides must leave no such ending. A warning without verbose: true or false gives
            // true.
            EXPECT_EQ(shown.endsWith(QByteArray(" ") + c.text + "\n"), c.onTerminal || verbose)
                << shown.toStdString();
        }
    }
    // Back to Qt's handler and the defaults, so later tests in the same process see no override.
    qInstallMessageHandler(nullptr);
    SystemLog::setVerbose(std::nullopt);
    SystemLog::setSyslogWriter({});
}

// Unset, "0" and empty mean quiet; "1" and "yes" mean verbose.
TEST(SystemLog, VerboseFollowsTheEnvironmentUnlessSetByTheProgram) {
    const struct {
        const char *value; // nullptr: unset
        bool verbose;
    } cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"1", true}, {"yes", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            qputenv(SystemLog::kVerboseVariable, c.value);
        else
            qunsetenv(SystemLog::kVerboseVariable);
        // Asked after each change of the variable, so the answer must follow the environment as it
        // is now.
        EXPECT_EQ(SystemLog::isVerbose(), c.verbose);
    }
    qputenv(SystemLog::kVerboseVariable, "1");
    SystemLog::setVerbose(false); // a setting of the program wins over the environment
    EXPECT_FALSE(SystemLog::isVerbose());
    // nullopt hands the choice back to the environment.
    SystemLog::setVerbose(std::nullopt);
    qunsetenv(SystemLog::kVerboseVariable);
}

namespace {

// What calls out of a write writes again from inside it: Qt's warnings, a nested line, a
// replacement of the sink. Each runs in a child, where a write that waited for itself would hang.
struct NestedCase {
    const char *name;
    std::function<void(QStringList &lines)> install;
    const char *expected; // the lines received, joined by '|'
};

// A function static so the parent test and the child test walk the same list with the same names.
const QList<NestedCase> &nestedCases() {
    static const QList<NestedCase> cases = {
        {"a sink that warns about every line",
         [](QStringList &lines) {
             SystemLog::setSink([&lines](const QString &line) {
                 lines.append(line);
                 // The warning re-enters SystemLog through the Qt handler; the expected lines show
                 // it reaches the sink while the sink's own warning about it does not.
                 qWarning("seen: %s", qPrintable(line));
             });
         },
         "outer|seen: outer"},
        {"a system log writer that warns",
         [](QStringList &lines) {
             SystemLog::setSyslogWriter([&lines](int, const QByteArray &text) {
                 lines.append(QString::fromUtf8(text));
                 // The writer receives "outer", then its own "written", but not the warning that
                 // second call makes.
                 qWarning("written");
             });
         },
         "outer|written"},
        {"a sink that writes a line itself",
         [](QStringList &lines) {
             SystemLog::setSink([&lines](const QString &line) {
                 lines.append(line);
                 // "about outer" arrives; the write made from inside it, "about about outer", does
                 // not.
                 SystemLog::write(QStringLiteral("about ") + line, SystemLog::Error);
             });
         },
         "outer|about outer"},
        {"a sink that hands over to another",
         [](QStringList &lines) {
             SystemLog::setSink([&lines](const QString &line) {
                 lines.append(QStringLiteral("first: ") + line);
                 // The new sink takes over at once: the next write goes to it and not to the one
                 // still running.
                 SystemLog::setSink(
                     [&lines](const QString &next) { lines.append(QStringLiteral("second: ") + next); });
                 SystemLog::write(QStringLiteral("handed over"));
             });
         },
         "first: outer|second: handed over"},
    };
    return cases;
}

} // namespace

// Disabled so it runs only when started as a child; QV_TEST_CASE chooses the case.
TEST(SystemLogChild, DISABLED_WriteWithNestedLines) {
    const QString name = qEnvironmentVariable("QV_TEST_CASE");
    // Static: the sinks hold lines by reference and may be called after install returns.
    static QStringList lines;
    for (const NestedCase &c : nestedCases()) {
        if (name != QLatin1String(c.name))
            continue;
        SystemLog::installQtMessageHandler();
        c.install(lines);
        SystemLog::write(QStringLiteral("outer"));
        // The parent reads this line from the child's output.
        std::printf("lines: %s\n", qPrintable(lines.join(QLatin1Char('|'))));
        return;
    }
    // Reached with an unknown or unset case name.
    FAIL() << "no case " << name.toStdString();
}

// Each case runs in its own child with 20 s to finish; a write that hangs prints no "lines:" line
// and leaves "(no answer)".
TEST(SystemLog, ALineWrittenFromInsideAWriteIsWrittenOnceAndNeverWaitsForIt) {
    for (const NestedCase &c : nestedCases()) {
        SCOPED_TRACE(c.name);
        auto child = qvtest::startChildTest(QStringLiteral("SystemLogChild.DISABLED_WriteWithNestedLines"),
                                            {{"QV_TEST_CASE", QString::fromLatin1(c.name)}});
        const QByteArray output = qvtest::finishChild(*child, 20000);
        QByteArray received = "(no answer)";
        // The last "lines:" line wins.
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("lines: "))
                received = line.mid(7);
        }
        EXPECT_EQ(received.toStdString(), c.expected);
    }
}

// Lines written at once from several threads reach a sink one after another, none lost: a
// sink need not guard itself.
TEST(SystemLog, LinesFromManyThreadsReachTheSinkOneAtATime) {
    // Four threads of 2000 lines each: 8000 lines expected.
    constexpr int kThreads = 4, kLines = 2000;
    QStringList lines;
    // Plain counters with no guard: a sink entered while another call is still inside shows up as
    // an overlap.
    int inside = 0, overlaps = 0;
    SystemLog::setSink([&](const QString &line) {
        if (++inside > 1)
            ++overlaps;
        lines << line;
        --inside;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([] {
            for (int i = 0; i < kLines; ++i)
                SystemLog::write(QStringLiteral("line %1").arg(i));
        });
    for (std::thread &writer : writers)
        writer.join();
    // Cleared before the checks, so no line reaches a sink that holds these locals once they are
    // gone.
    SystemLog::setSink({});
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(lines.size(), kThreads * kLines);
}
