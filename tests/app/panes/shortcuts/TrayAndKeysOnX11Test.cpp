/*
 * Tests the tray icon and X11 global keys against real X servers. Each parent test starts an Xvfb
 * session and runs one DISABLED_ child test of this file in a separate process, pointed at that
 * display with extra environment. The parent then checks lines the child printed. Children drive
 * the display with xdotool, raw xcb key grabs and helper processes that hold clipboard texts, and
 * save screenshots when QV_SHOT_DIR is set. Parents skip when the tools they need are not on PATH.
 */
#include "ShortcutsTestSupport.h"
#include "X11KeyHolder.h"

#include "panes/shortcuts/QVMShortcutsSettingsViewController.h"
#include "services/graphics/QVMStyleService.h"
#include "services/shortcuts/QVMX11ShortcutBackend.h"
#include "support/ChildProcess.h"
#include "support/FakeBackend.h"
#include "support/FakeNotifications.h"
#include "support/PrivateBus.h"
#include "support/ScopedBackendHosts.h"
#include "support/XvfbSession.h"
#include "ui/style/QVMColor.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace shortcutstest;

namespace {

// True only when xdotool ran and exited with status 0; QProcess::execute returns a negative value
// when the program cannot start or crashes.
bool xdotool(const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Does nothing unless QV_SHOT_DIR names a folder. The 300 ms spin gives pending repaints time
// before the whole root window is captured into a file of that name inside it.
void screenshot(const QString &name) {
    const QString folder = qEnvironmentVariable("QV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    qvtest::spin(300);
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), QDir(folder).filePath(name)});
}

// Used together with the dark desktop scheme, so screenshots taken afterwards show the dark look.
QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QVMColor::windowBackgroundDarkColor());
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QVMColor::panelBackgroundDarkColor());
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QVMColor::buttonDarkColor());
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

// Takes over opening https links for its lifetime, so a translated page is recorded in opened
// instead of going to a browser. open is a slot because setUrlHandler finds the method by name.
class RecordingUrls : public QObject {
    Q_OBJECT
public:
    RecordingUrls() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~RecordingUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Runs one child test on a display of its own; its output, or empty when it failed.
QByteArray runOnX11(const QString &test, qvtest::XvfbSession::Tray tray, const QVariantMap &extra = {}) {
    // The Xvfb session lives only for this call, so the display goes away once the child has
    // finished. When Xvfb does not start, the text "no Xvfb" is returned, and it matches no
    // parent's expected line.
    qvtest::XvfbSession x11(tray);
    if (!x11.isRunning())
        return "no Xvfb";
    QVariantMap environment = x11.childEnvironment();
    environment.insert(extra);
    // Entries in extra replace the session's own for equal keys.
    auto child = qvtest::startChildTest(test, environment);
    // Waits up to 60 s for the child and returns its output.
    return qvtest::finishChild(*child, 60000);
}

} // namespace

// ---- children: run with DISPLAY on a server of the parent's -------------------------------

TEST_F(ShortcutsTest, DISABLED_TrayClickOpensThePopover) {
    // A tray can take a while to appear on a fresh server, hence the 10 s wait.
    ASSERT_TRUE(qvtest::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    openWindow();
    QSystemTrayIcon *icon = QVMStatusItem::sharedInstance().statusItem();
    ASSERT_TRUE(icon);
    // The icon's geometry is only usable once the tray has placed it.
    ASSERT_TRUE(
        qvtest::waitUntil([&] { return icon->geometry().isValid() && !icon->geometry().isEmpty(); }, 10000));
    // Without a window manager the main window would cover the tray panel.
    window->window()->setGeometry(20, 60, 760, 520);
    // The tray embeds the icon a moment after announcing where it is.
    qvtest::spin(500);
    screenshot(QStringLiteral("tray-icon.png"));
    // The printed geometry helps when reading the output of a failing run.
    const QPoint centre = icon->geometry().center();
    printf("icon=%d,%d %dx%d\n", icon->geometry().x(), icon->geometry().y(), icon->geometry().width(),
           icon->geometry().height());
    // A real pointer click through the X server at the icon's centre, instead of a synthesized Qt
    // event.
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    ASSERT_TRUE(
        qvtest::waitUntil([] { return QVMStatusItem::sharedInstance().isStatusItemWindowVisible(); }));
    QWidget *statusWindow = QVMStatusItem::sharedInstance().statusItemWindow();
    // Under the icon, inside the screen.
    EXPECT_GE(statusWindow->geometry().top(), icon->geometry().bottom());
    QVMGenaralPopoverViewController *shown = shownPopover();
    ASSERT_TRUE(shown);
    // Keyboard only: the source panel has the focus on opening; typing translates after the pause.
    ASSERT_TRUE(qvtest::waitUntil([&] { return shown->originalTextView()->hasFocus(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Good morning"}));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !online->calls.isEmpty(); }));
    answer(0, QStringLiteral("Guten Morgen"), nowId());
    screenshot(QStringLiteral("popover-light.png"));
    // Two Tabs from the source panel must land on the clear button.
    ASSERT_TRUE(xdotool({"key", "Tab", "Tab"}));
    qvtest::spin(100);
    EXPECT_EQ(QApplication::focusWidget(), shown->clearButton());
    screenshot(QStringLiteral("popover-light-focus-clear.png"));
    // Dark palette and dark scheme together, so the next screenshot shows the dark look.
    QApplication::setPalette(darkPalette());
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::Dark);
    screenshot(QStringLiteral("popover-dark.png"));
    // The to-language button swaps the popover's content for the languages list, which is
    // recognised by its class name.
    shown->toButton()->click();
    ASSERT_TRUE(qvtest::waitUntil([] {
        return QVMStatusItem::sharedInstance().contentViewController() != nullptr &&
               QString::fromLatin1(
                   QVMStatusItem::sharedInstance().contentViewController()->metaObject()->className()) ==
                   QLatin1String("QVMLanguagesPopoverViewController");
    }));
    ASSERT_TRUE(xdotool({"key", "Down", "Down"}));
    screenshot(QStringLiteral("languages-dark.png"));
    // The first Escape leaves the list and must bring back the same general popover; the second
    // must hide the status window.
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(
        qvtest::waitUntil([&] { return QVMStatusItem::sharedInstance().contentViewController() == shown; }));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(
        qvtest::waitUntil([] { return !QVMStatusItem::sharedInstance().isStatusItemWindowVisible(); }));
    // Puts the scheme back; the palette stays dark for the rest of this child.
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::NoPreference);
    // The line the parent test looks for.
    printf("tray-click-opened\n");
}

TEST_F(ShortcutsTest, DISABLED_GlobalKeysOnX11) {
    // Fails at once when this display offers no X11 key grabs.
    ASSERT_TRUE(QVMX11ShortcutBackend::isUsable());
    qvtest::FakeBackend backend;
    qvtest::ScopedBackendHosts hosts(backend.baseUrl());
    // Page-translation requests go to a fake server, whose answer names the page that should then
    // be opened.
    backend.route("POST", QStringLiteral("/translateWebpageAPI/"),
                  qvtest::FakeReply::json({{"result", "https://translated.example/page"}}));
    RecordingUrls urls;
    // Readers cleared so the texts come from the real selection and clipboard set below, not from
    // the fixture's selection member.
    service().setSelectionReader({});
    service().setClipboardReader({});
    // The session bus is the parent's private one: the desktop's notifications are served here.
    qvtest::FakeNotifications notifications;
    // A separate connection named "desktop", so the fake notification server is a bus client of
    // its own, apart from the program.
    ASSERT_TRUE(notifications.start(QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("desktop"))));
    // Another program holds Ctrl+F1 before the service starts (F1 is keycode 67 on Xvfb's map).
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_setup_t *setup = xcb_get_setup(other);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // Grabs on the root window with asynchronous modes; the flush and the spin make the grab land
    // before the service tries the same key.
    xcb_grab_key(other, 1, root, XCB_MOD_MASK_CONTROL, 67, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_flush(other);
    qvtest::spin(100);
    openWindow();
    service().startObserving();
    ASSERT_EQ(service().backend()->kind(), QVMGlobalShortcutBackend::Kind::X11KeyGrabs);
    ASSERT_TRUE(qvtest::waitUntil([] { return !service().conflictLines().isEmpty(); }));
    // The parent expects one conflict line for Ctrl+F1 and one desktop notification but no alert
    // box, hence the alert count is printed too.
    printf("conflict=%s\n", qPrintable(service().conflictLines().join('|')));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !notifications.shown.isEmpty(); }));
    qvtest::spin(50);
    printf("notifications=%s alerts=%d\n", qPrintable(notifications.shown.join('|')),
           int(alerts->shown.size()));

    // The program's own highlight is never another program's text.
    QGuiApplication::clipboard()->setText(QStringLiteral("Old panel text"), QClipboard::Selection);
    QGuiApplication::clipboard()->setText(QStringLiteral("https://example.org/a"));
    // The held key is dead; the fixed one for the same action still works.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+Left"}));
    // Ctrl+Alt+Left must post once to the fake server and open the URL it returned; the parent
    // matches the request count, languages and URL.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !urls.opened.isEmpty(); }, 10000));
    printf("requests=%d from=%s to=%s opened=%s\n",
           int(backend.requests("POST", QStringLiteral("/translateWebpageAPI/")).size()),
           qPrintable(backend.lastRequest().jsonObject().value("from").toString()),
           qPrintable(backend.lastRequest().jsonObject().value("to").toString()),
           qPrintable(urls.opened.first().toString()));

    QGuiApplication::clipboard()->setText(QStringLiteral("Good evening"));
    // Ctrl+Alt+Right must take the clipboard text into the popover and leave the status window
    // visible.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+Right"}));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !online->calls.isEmpty(); }, 10000));
    printf("agent=%s shown=%d\n", qPrintable(online->calls.last().text),
           int(QVMStatusItem::sharedInstance().isStatusItemWindowVisible()));
    // Closing the other connection releases its grab.
    xcb_disconnect(other);
    // Another program's highlight is taken only when it is newer than the copy: the last held is taken.
    for (const char *held : {"c:Good morning\ns:Good night", "s:Good night\nc:Good day"}) {
        // For the first entry, the last line is "s:Good night", so newer is "Good night" and mode
        // is Selection. The second entry ends in "c:Good day", giving "Good day" from the
        // clipboard.
        SCOPED_TRACE(held);
        auto holder = qvtest::startChildTest("HandOverHolder.DISABLED_Hold", {{"QV_HOLD", held}});
        const QString last = QString::fromLatin1(held).section('\n', -1), newer = last.mid(2);
        const auto mode = last.startsWith('s') ? QClipboard::Selection : QClipboard::Clipboard;
        // Waits until this process sees the holder's last text in that mode.
        ASSERT_TRUE(qvtest::waitUntil([&] { return QGuiApplication::clipboard()->text(mode) == newer; }));
        // Reading the text leaves the change notices that came before its answer queued.
        QCoreApplication::processEvents();
        // Earlier requests are dropped, so the check reads only this action's request.
        online->calls.clear();
        service().runAction(QStringLiteral("show-agent"));
        ASSERT_TRUE(qvtest::waitUntil([&] { return !online->calls.isEmpty(); }));
        EXPECT_EQ(online->calls.last().text, newer);
        // Killed so that it gives up the texts it owns before the next entry starts.
        holder->kill();
        holder->waitForFinished();
    }
}

// Another program holding texts: each line of QV_HOLD is "c:" (clipboard) or "s:" (selection) and a text.
TEST(HandOverHolder, DISABLED_Hold) {
    // Lines are set in order, so the last one is the newest; mid(2) drops the two-character
    // prefix.
    for (const QString &line : qEnvironmentVariable("QV_HOLD").split('\n'))
        QGuiApplication::clipboard()->setText(line.mid(2), line.startsWith('s') ? QClipboard::Selection
                                                                                : QClipboard::Clipboard);
    // Keeps the process, and with it the texts it owns, alive until the parent kills it; after 60
    // s it ends on its own.
    qvtest::spin(60000);
}

// Another client holds both fixed keys: the shortcuts tab says so, light and dark.
TEST_F(ShortcutsTest, DISABLED_HeldFixedKeysInTheTab) {
    ASSERT_TRUE(QVMX11ShortcutBackend::isUsable());
    // The holder takes the keys before the service starts observing, so the service meets them
    // already taken.
    qvtest::X11KeyHolder other;
    ASSERT_TRUE(other.isHolding());
    qvtest::spin(100);
    service().startObserving();
    // Two conflict lines, one per fixed key.
    ASSERT_TRUE(qvtest::waitUntil([] { return service().conflictLines().size() == 2; }));
    QVMShortcutsSettingsViewController tab;
    tab.view()->setGeometry(40, 40, 620, 420);
    tab.view()->show();
    // Newlines become | so the whole status fits on one output line for the parent's match.
    printf("status=%s\n", qPrintable(tab.statusLabel()->text().replace('\n', '|')));
    screenshot(QStringLiteral("shortcuts-held-light.png"));
    QApplication::setPalette(darkPalette());
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::Dark);
    screenshot(QStringLiteral("shortcuts-held-dark.png"));
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::NoPreference);
    // The parent expects no alert box for held fixed keys.
    printf("alerts=%d\n", int(alerts->shown.size()));
}

// ---- parents ---------------------------------------------------------------------------

TEST(TrayOnX11Test, AClickOnTheTrayIconOpensThePopover) {
    // command -v fails when any listed tool is missing, so the test skips instead of failing where
    // they are not installed.
    if (QProcess::execute(QStringLiteral("sh"), {"-c", "command -v Xvfb trayer xdotool >/dev/null"}) != 0)
        GTEST_SKIP() << "needs Xvfb, trayer and xdotool";
    // QV_SHOT_DIR is passed on so the child can save screenshots; an empty value means none are
    // taken.
    const QByteArray out =
        runOnX11(QStringLiteral("ShortcutsTest.DISABLED_TrayClickOpensThePopover"),
                 qvtest::XvfbSession::WithTray, {{"QV_SHOT_DIR", qEnvironmentVariable("QV_SHOT_DIR")}});
    EXPECT_TRUE(out.contains("tray-click-opened")) << out.constData();
}

TEST(TrayOnX11Test, KeyGrabsTranslateThePageOpenThePopoverAndReportAHeldKey) {
    if (QProcess::execute(QStringLiteral("sh"), {"-c", "command -v Xvfb xdotool >/dev/null"}) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool";
    // A private bus, so the child's notifications reach its own fake server and no real desktop's.
    qvtest::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QByteArray out =
        runOnX11(QStringLiteral("ShortcutsTest.DISABLED_GlobalKeysOnX11"), qvtest::XvfbSession::NoTray,
                 {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    // Each expectation matches one full line the child printed, trailing newline included.
    EXPECT_TRUE(out.contains("conflict=Ctrl+F1 is taken by another program: choose another\n"))
        << out.constData();
    EXPECT_TRUE(out.contains(
        "notifications=Quorvalde Translator|Ctrl+F1 is taken by another program: choose another alerts=0\n"))
        << out.constData();
    EXPECT_TRUE(out.contains("requests=1 from=en_GB to=de_DE opened=https://translated.example/page\n"))
        << out.constData();
    EXPECT_TRUE(out.contains("agent=Good evening shown=1\n")) << out.constData();
}

TEST(TrayOnX11Test, FixedKeysHeldByAnotherProgramAreNamedInTheTabWithoutABox) {
    if (QProcess::execute(QStringLiteral("sh"), {"-c", "command -v Xvfb >/dev/null"}) != 0)
        GTEST_SKIP() << "needs Xvfb";
    const QByteArray out =
        runOnX11(QStringLiteral("ShortcutsTest.DISABLED_HeldFixedKeysInTheTab"), qvtest::XvfbSession::NoTray,
                 {{"QV_SHOT_DIR", qEnvironmentVariable("QV_SHOT_DIR")}});
    // Both fixed keys share this suffix, and the child joined the status lines with |.
    const QByteArray held =
        " is taken by another program: free it in your desktop's keyboard settings to use it here";
    EXPECT_TRUE(
        out.contains("status=Active: X11 key grabs|Ctrl+Alt+Left" + held + "|Ctrl+Alt+Right" + held + "\n"))
        << out.constData();
    // No alert box may have been shown for held fixed keys.
    EXPECT_TRUE(out.contains("alerts=0\n")) << out.constData();
}

#include "TrayAndKeysOnX11Test.moc"
