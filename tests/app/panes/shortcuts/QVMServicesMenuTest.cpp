/*
 * Exercises QVMServicesMenu's Services entry points over D-Bus, and the command line that forwards
 * a second launch to a program that is already running. ServicesClient plays another program: it
 * opens its own named session-bus connection and calls the provider that this process registered
 * on its shared session connection, addressing it by that connection's unique name. Tests that
 * need the bus skip when no session bus is connected. Second launches are real child processes
 * that run a DISABLED_ test of this file, configured through QV_TEST_* environment variables. Each
 * child prints a forward= line, and the parent searches its output for that line.
 */
#include "ShortcutsTestSupport.h"

#include "platform/SystemLog.h"
#include "services/shortcuts/QVMServicesCommandLine.h"
#include "support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace shortcutstest;

namespace {

// Another program on the session bus: its own connection, calls answered asynchronously.
class ServicesClient {
public:
    // The connection name is fixed, and Qt returns the existing connection for a name already in
    // use, so the destructor's disconnect is what lets a later test open a new connection.
    ServicesClient()
        : m_name(QStringLiteral("services-client")),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)) {}
    ~ServicesClient() { QDBusConnection::disconnectFromBus(m_name); }
    // Targets the base service of this process's shared session connection, the one each test
    // hands to registerProvider, so the call travels through the bus daemon. The call is
    // asynchronous because the provider answers from this same process's event loop, and a
    // blocking call would stop the loop that must answer it.
    QDBusPendingCall send(const QString &method, const QString &text) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), QString::fromLatin1(QVMServicesMenu::kObjectPath),
            QString::fromLatin1(QVMServicesMenu::kInterface), method);
        message << text;
        return m_bus.asyncCall(message);
    }
    // Waits through qvtest::waitUntil for the pending call to finish, then returns the reply
    // message, which is an ErrorMessage when the provider refused the text.
    QDBusMessage call(const QString &method, const QString &text) {
        QDBusPendingCall pending = send(method, text);
        qvtest::waitUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }

private:
    // Kept so that the destructor disconnects the same named connection the constructor opened.
    QString m_name;
    QDBusConnection m_bus;
};

} // namespace

// Sends every case through both entry points. Each must come back as a D-Bus error named
// kNoTextError, and its message must tell empty or invisible text apart from oversized text. The
// delegate, which would append to received, must get nothing, and no translation request may be
// recorded in online.
TEST_F(ShortcutsTest, TextThatCannotBeTakenIsRefusedWithTheErrorName) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus: run through scripts/test (dbus-run-session)";
    // For the oversized case, U+00E9 takes two bytes in both UTF-8 and UTF-16, so kMaximumBytes /
    // 2 + 1 copies come to just past the limit. A limit of 1048576 bytes gives 524289 characters,
    // which is 1048578 bytes.
    const struct {
        const char *name;
        QString text;
        const char *message;
    } cases[] = {
        {"empty", QString(), QVMServicesMenu::kNoStringMessage},
        {"blank", QStringLiteral(" \n\t"), QVMServicesMenu::kNoStringMessage},
        // Zero-width space and joiner, word joiner, direction marks, a variation selector, a soft
        // hyphen, a filler, a control.
        {"nothing seen", QStringLiteral("\u200b\u200d\u2060\u200e\u202e\ufe0f\u00ad\u3164\u0007"),
         QVMServicesMenu::kNoStringMessage},
        {"over 1 MiB", QString(QVMServicesMenu::kMaximumBytes / 2 + 1, QChar(0x00e9)),
         QVMServicesMenu::kTooLongMessage},
    };
    QStringList received;
    // The delegate is set by hand instead of through openWindow, so that any hand-over would show
    // up directly in received.
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    menu.setDelegate(&QVMStatusItem::sharedInstance(),
                     [&](const QString &text, int) { received.append(text); });
    ASSERT_TRUE(menu.registerProvider(QDBusConnection::sessionBus()));
    ServicesClient client;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &method :
             {QStringLiteral("showTranslate"), QStringLiteral("showTranslateInAgent")}) {
            const QDBusMessage reply = client.call(method, c.text);
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), QString::fromLatin1(QVMServicesMenu::kNoTextError));
            EXPECT_EQ(reply.errorMessage(), QString::fromLatin1(c.message));
        }
    }
    // Checked once, after all eight calls (four cases, two methods each).
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(online->calls.isEmpty());
}

// Relies on openWindow to install the delegate, which the first assertion confirms. showTranslate
// must put the text into the main window's source view and start one translation without opening
// the popover. showTranslateInAgent must open the status-item popover with its text and start a
// second translation.
TEST_F(ShortcutsTest, ServicesTextReachesTheMainWindowOrThePopover) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus: run through scripts/test (dbus-run-session)";
    openWindow();
    ASSERT_TRUE(QVMServicesMenu::sharedInstance().hasDelegate());
    ASSERT_TRUE(QVMServicesMenu::sharedInstance().registerProvider(QDBusConnection::sessionBus()));
    ServicesClient client;

    EXPECT_EQ(client.call(QStringLiteral("showTranslate"), QStringLiteral("Hallo Welt")).type(),
              QDBusMessage::ReplyMessage);
    // Handed over once the reply has left.
    EXPECT_TRUE(qvtest::waitUntil(
        [&] { return general->fromTranslateTextView()->toPlainText() == QStringLiteral("Hallo Welt"); }));
    // Exactly one request so far: the hand-over through showTranslate starts a single translation.
    ASSERT_EQ(online->calls.size(), 1);
    EXPECT_EQ(online->calls.at(0).text, QStringLiteral("Hallo Welt"));
    EXPECT_FALSE(QVMStatusItem::sharedInstance().isStatusItemWindowVisible());

    EXPECT_EQ(client.call(QStringLiteral("showTranslateInAgent"), QStringLiteral("Guten Tag")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(
        qvtest::waitUntil([] { return QVMStatusItem::sharedInstance().isStatusItemWindowVisible(); }));
    ASSERT_TRUE(shownPopover());
    EXPECT_EQ(shownPopover()->originalTextView()->toPlainText(), QStringLiteral("Guten Tag"));
    ASSERT_EQ(online->calls.size(), 2);
    EXPECT_EQ(online->calls.at(1).text, QStringLiteral("Guten Tag"));
    // After both calls, the buffer holds the later text, the one sent to the popover.
    EXPECT_EQ(QVMServicesMenu::sharedInstance().bufferString(), QStringLiteral("Guten Tag"));
}

// Needs no bus, because the entry points are called directly. With no delegate the text still
// lands in the buffer. An empty text leaves the earlier buffer as it was instead of clearing it.
TEST_F(ShortcutsTest, TheTextIsKeptEvenWithoutAReceiver) {
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    menu.setDelegate(nullptr, {});
    menu.showTranslateInAgent(QStringLiteral("kept"));
    EXPECT_EQ(menu.bufferString(), QStringLiteral("kept"));
    menu.showTranslate(QString());
    EXPECT_EQ(menu.bufferString(), QStringLiteral("kept"));
}

// Each case gives the arguments after the program name, then the expected method, text and error.
// Method and text are compared only when no error is expected. So showAgent in the case that mixes
// --action with --show-translate, and showTranslate in the empty-stdin case, are listed but never
// checked.
TEST(ServicesCommandLineTest, OptionsBecomeOneActionOrAClearError) {
    const struct {
        QStringList arguments;
        QString method, text, error;
    } cases[] = {
        {{"--show-translate"}, {}, {}, "--show-translate needs a text, or - to read it from standard input"},
        {{"--show-translate", ""},
         {},
         {},
         "--show-translate needs a text, or - to read it from standard input"},
        {{"--show-translate", "-"}, "showTranslate", "", "Error: the standard input was empty."},
        {{"--action", "explode"}, {}, {}, "Unknown action explode: use translate-web-page or show-agent"},
        {{"--action", "show-agent", "--show-translate", "x"},
         "showAgent",
         {},
         "Only one of --show-translate, --show-translate-in-agent and --action"},
        {{"--show-translate-in-agent", "-"}, "showTranslateInAgent", "from stdin", {}},
        {{"--show-translate", "Hallo"}, "showTranslate", "Hallo", {}},
        {{"--action", "translate-web-page"}, "translateWebPagePasteboardUrl", {}, {}},
        {{"--service"}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The stdin reader returns text only for the case whose expected text is the marker "from
        // stdin". Every other case reads empty input, which is how --show-translate - reaches the
        // empty-input error.
        const QString input = c.text == QLatin1String("from stdin") ? c.text : QString();
        // Index 0 stands for the program name, so the options start at index 1, as on a real
        // command line.
        const auto action = QVMServicesCommandLine::parse(QStringList{"quorvalde-translator"} + c.arguments,
                                                          [&] { return input; });
        EXPECT_EQ(action.error, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(action.method, c.method);
            EXPECT_EQ(action.text, c.text);
        }
    }
}

// The second launch, in a process of its own: forwards its command line to QV_TEST_SERVICE
// and prints what came of it.
TEST(ServicesSecondLaunch, DISABLED_Forward) {
    // No stdin reader is passed, since the text arrives as an argument taken from QV_TEST_TEXT.
    // The timeout comes from QV_TEST_TIMEOUT_MS, so a parent can shorten it.
    const auto action = QVMServicesCommandLine::parse(
        {"quorvalde-translator", "--show-translate", qEnvironmentVariable("QV_TEST_TEXT")}, {});
    QString refusal;
    const auto result = QVMServicesCommandLine::forward(action, QDBusConnection::sessionBus(),
                                                        qEnvironmentVariable("QV_TEST_SERVICE"), &refusal,
                                                        qEnvironmentVariableIntValue("QV_TEST_TIMEOUT_MS"));
    // The result is printed as an integer so the parent can find forward=N in the child's captured
    // output. refusal carries whatever text forward set.
    printf("forward=%d refusal=%s\n", int(result), qPrintable(refusal));
}

// A second launch with an action (`--action NAME`), as a desktop's key binding runs it.
TEST(ServicesSecondLaunch, DISABLED_ForwardAction) {
    // Unlike DISABLED_Forward, this child's timeout is fixed at 20000 ms instead of being read
    // from the environment.
    const auto action = QVMServicesCommandLine::parse(
        {"quorvalde-translator", "--action", qEnvironmentVariable("QV_TEST_ACTION")}, {});
    QString refusal;
    const auto result = QVMServicesCommandLine::forward(
        action, QDBusConnection::sessionBus(), qEnvironmentVariable("QV_TEST_SERVICE"), &refusal, 20000);
    printf("forward=%d refusal=%s\n", int(result), qPrintable(refusal));
}

// While the program shows a modal box (an alert waiting for OK), later launches' actions are
// answered at once, and what they ask for waits until the box is closed: never a second box over
// the first, each launch ends at once with success, and of two calls of one action made
// meanwhile one runs.
TEST_F(ShortcutsTest, AnActionHandedOverWhileABoxIsOpenIsAnsweredAtOnceAndNeverStacksASecondBox) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus: run through scripts/test (dbus-run-session)";
    // A UUID suffix gives each run a service name no earlier run left on the bus. The first launch
    // runs translate-web-page, whose alert stays open while the three later launches run one after
    // another. The test then expects every launch to print forward=0 and exactly three alerts, in
    // the order translate-web-page, show-agent, translate-web-page.
    const QString service =
        QStringLiteral("com.tessaphyre.translator.test.a") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection running = QDBusConnection::sessionBus();
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    // Resets the shared menu's hooks and releases the name on every exit path, including a failed
    // ASSERT. The hooks capture this test's locals by reference, so they must not outlive it.
    const auto restore = qScopeGuard([&] {
        menu.translateWebPageAction = {};
        menu.showAgentAction = {};
        running.unregisterService(service);
    });
    ASSERT_TRUE(menu.registerProvider(running));
    ASSERT_TRUE(running.registerService(service));
    // The launches in the order they are made: each once the one before it has ended.
    const char *later[] = {"show-agent", "translate-web-page", "translate-web-page"};
    std::vector<std::unique_ptr<QProcess>> launches;
    const auto launch = [&](const char *action) {
        launches.push_back(
            qvtest::startChildTest(QStringLiteral("ServicesSecondLaunch.DISABLED_ForwardAction"),
                                   {{"QV_TEST_SERVICE", service}, {"QV_TEST_ACTION", action}}));
    };
    // True only when every child started so far has exited; also true when none has been started
    // yet.
    const auto allEnded = [&] {
        for (const auto &child : launches)
            if (child->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    // boxesOpenBefore holds how many alerts were already open when an action began. It is nonzero
    // only if a call ran nested inside another box's exec.
    struct Run {
        QByteArray action;
        int boxesOpenBefore;
    };
    QList<Run> runs;
    int open = 0;
    // Each action shows an alert as the program's own do; the first keeps it open while the later
    // launches are made, one after the other, until they have ended (or given up).
    const auto alert = [&](const char *action) {
        // Recorded before open is raised, so a run nested in another alert would record 1 or more.
        runs.append({action, open});
        ++open;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
                        QStringLiteral("Something went wrong"));
        QTimer poll;
        QElapsedTimer shown;
        shown.start();
        // Every 10 ms: while a child still runs and less than 30 s has passed, nothing happens.
        // Once all have ended, the first alert starts the next later launch, indexed by
        // launches.size() - 1 because launches already holds the first one. With 1 launch it
        // starts later[0], show-agent; with 2, later[1]; with 3, later[2]; at 4 = 1 + 3 the box
        // closes. Any later alert, or any alert past 30 s, closes at once.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!allEnded() && shown.elapsed() < 30000)
                return;
            if (runs.size() == 1 && launches.size() < 1 + std::size(later) && shown.elapsed() < 30000)
                launch(later[launches.size() - 1]);
            else
                box.close();
        });
        poll.start(10);
        // exec runs a nested event loop, so D-Bus calls from the later launches are still received
        // and answered while this box is up.
        box.exec();
        --open;
    };
    // The hooks replace the menu's actions, so each one only shows an alert.
    menu.translateWebPageAction = [&] { alert("translate-web-page"); };
    menu.showAgentAction = [&] { alert("show-agent"); };
    // Only the first launch is made here; the others are started from inside its alert.
    launch("translate-web-page");
    // Waits up to 90 s for all four launches to exist and end, at least three alerts to have run,
    // and no box to be open.
    EXPECT_TRUE(qvtest::waitUntil(
        [&] {
            return launches.size() == 1 + std::size(later) && allEnded() && runs.size() >= 3 && open == 0;
        },
        90000));
    // A short spin after the wait lets any extra queued run show up before runs is counted.
    qvtest::spin(50);
    // Every launch, including the two of the same action, must end with the same forward=0 result.
    for (const auto &child : launches)
        EXPECT_TRUE(child->readAllStandardOutput().contains("forward=0 "));
    // One box at a time, each call run once the box before it was gone, in the order they came.
    ASSERT_EQ(runs.size(), 3);
    for (const Run &run : runs)
        EXPECT_EQ(run.boxesOpenBefore, 0) << run.action.constData();
    EXPECT_EQ(runs.at(1).action, QByteArray("show-agent"));
    EXPECT_EQ(runs.at(2).action, QByteArray("translate-web-page"));
}

// The first launch comes before the service name is registered and must print forward=1. After
// registration, the same text prints forward=0 and reaches the delegate once, recorded as type 0
// followed by the text. The busy launch then checks the result a child gets when this process
// cannot answer in time.
TEST_F(ShortcutsTest, ASecondLaunchWithATextHandsItToTheRunningProgram) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus: run through scripts/test (dbus-run-session)";
    const QString service =
        QStringLiteral("com.tessaphyre.translator.test.s") + QUuid::createUuid().toString(QUuid::Id128);
    const auto launch = [&](const QString &text, bool busy = false) {
        auto child = qvtest::startChildTest(
            QStringLiteral("ServicesSecondLaunch.DISABLED_Forward"),
            {{"QV_TEST_SERVICE", service},
             {"QV_TEST_TEXT", text},
             {"QV_TEST_TIMEOUT_MS", busy ? QStringLiteral("500") : QStringLiteral("5000")}});
        // This process answers the call: keep its events flowing while the child waits, unless busy.
        if (busy)
            child->waitForFinished(30000);
        qvtest::waitUntil([&] { return child->state() == QProcess::NotRunning; }, 30000);
        // Returns everything the child printed, including its forward= line.
        return QString::fromUtf8(child->readAllStandardOutput());
    };
    EXPECT_TRUE(launch(QStringLiteral("Hallo")).contains(QStringLiteral("forward=1 ")));
    QStringList received;
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    menu.setDelegate(&QVMStatusItem::sharedInstance(),
                     [&](const QString &text, int type) { received.append(QString::number(type) + text); });
    QDBusConnection running = QDBusConnection::sessionBus();
    ASSERT_TRUE(menu.registerProvider(running));
    ASSERT_TRUE(running.registerService(service));
    EXPECT_TRUE(launch(QStringLiteral("Hallo")).contains(QStringLiteral("forward=0 ")));
    EXPECT_EQ(received, QStringList{QStringLiteral("0Hallo")});
    // A program too busy to answer has not refused: the launch says it was not taken.
    EXPECT_TRUE(launch(QStringLiteral("Spät"), true).contains(QStringLiteral("forward=3 ")));
    // Released so the name does not outlive the test on the shared session bus.
    running.unregisterService(service);
}

// A call waiting behind a box was answered success: the quit runs it before the program goes,
// and refuses calls made while it quits.
TEST_F(ShortcutsTest, ACallWaitingBehindABoxWhenTheProgramQuitsRunsBeforeItGoes) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus: run through scripts/test (dbus-run-session)";
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    QObject owner;
    QStringList received;
    menu.setDelegate(&owner, [&](const QString &text, int) { received.append(text); });
    ASSERT_TRUE(menu.registerProvider(QDBusConnection::sessionBus()));
    ServicesClient client;
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, "Error", "open");
    // The box is shown, not exec'd, so the test keeps control while it is up. Being application
    // modal, it is what holds the call back.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    // The caller gets a normal reply at once even though the text is not yet delivered, as the 100
    // ms spin and the still-empty list confirm.
    EXPECT_EQ(client.call("showTranslate", "waiting").type(), QDBusMessage::ReplyMessage);
    qvtest::spin(100);
    EXPECT_TRUE(received.isEmpty()) << received.join(',').toStdString();
    // Entering the quitting state runs the held call before setQuitting returns, which is why the
    // list is checked without waiting.
    menu.setQuitting(true);
    EXPECT_EQ(received, QStringList{"waiting"});
    // Calls made while quitting are refused with kQuittingMessage and are not kept: closing the
    // box below delivers nothing more.
    const QDBusMessage during = client.call("showTranslate", "during");
    EXPECT_EQ(during.errorMessage(), QString::fromLatin1(QVMServicesMenu::kQuittingMessage));
    box.reset();
    qvtest::spin(100);
    EXPECT_EQ(received, QStringList{"waiting"});
    // A quit that did not end the process leaves the entries working.
    menu.setQuitting(false);
    // The call after the quit is withdrawn must come through again, this time with no box holding
    // it back.
    EXPECT_EQ(client.call("showTranslate", "after").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(qvtest::waitUntil([&] { return received == QStringList{"waiting", "after"}; }));
}
