// The main window as a newcomer meets it: layout toggles, controls whose window
// is missing, desktop menus and keys, names of every control, and colours.
#include "GeneralViewTestSupport.h"

#include "WindowChecks.h"

#include "core/localization/QVLocalizedString.h"
#include "ui/controls/QVMSegmentedControl.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/main/QVMGeneralAndHistorySplitController.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QToolButton>

using namespace uitest;

namespace {

class FirstUseWindowTest : public GeneralViewTest {
protected:
    // Runs after every test and leaves the desktop scheme at no preference, passing through Light
    // first; the colour test ends in Dark, and without this reset the tests after it would open
    // their windows dark. The base class tears down last.
    void TearDown() override {
        QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::Light);
        QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::NoPreference);
        GeneralViewTest::TearDown();
    }
    // Deletes the window and builds a new one through openWindow, so the new window's state comes
    // only from what was stored. The layout and side-panel tests call it to check what survives a
    // restart.
    void reopen() {
        delete window;
        window = nullptr;
        openWindow();
    }
    // Gives the focus to another window and back, as a user switching windows does.
    void switchWindowsAndBack() {
        // The other window lives on the stack and is destroyed when the method returns.
        // waitUntil's result is not checked here, so a focus change that does not happen within
        // 1000 ms does not by itself fail the test; the checks made afterwards do.
        QWidget other;
        other.show();
        other.activateWindow();
        qvtest::waitUntil([&] { return QApplication::activeWindow() == &other; }, 1000);
        window->window()->activateWindow();
        qvtest::waitUntil([&] { return QApplication::activeWindow() == window->window(); }, 1000);
    }
    // Reads a stored setting as an int; keys are Latin-1 C strings declared on the controller.
    int storedInteger(const char *key) { return int(defaults().integerForKey(QString::fromLatin1(key))); }
};

// A right-hand panel as the side-panel part will register it.
class SidePane : public QVMBaseVC {
    Q_OBJECT
public:
    using QVMBaseVC::QVMBaseVC;

protected:
    // A bare widget is all the factory needs to build this pane, which is enough for the window to
    // treat the history panel as present.
    QWidget *loadView() override { return new QWidget; }
};

} // namespace

// Each step clicks one segment, then checks the window twice: once at once and once after a
// reopen. Stored direction is 1 for side by side and 0 for one above the other, the reverse of the
// segment index. Stored show state is 0 when both panels show, 1 when the translation is hidden
// and 2 when the original is hidden. For example, step 4 clicks "hide original" while the
// translation is hidden. That swaps which panel is hidden and gives state 2. Step 5 clicks it
// again, both panels show, and the state is 0.
TEST_F(FirstUseWindowTest, LayoutTogglesChangeTheLayoutAtOnceAndAfterARestart) {
    struct Step {
        const char *name;
        bool direction; // the layout control, else the panel control
        int segment;
        Qt::Orientation orientation;
        bool originalHidden, translationHidden;
        int storedDirection, storedShowState;
    } steps[] = {
        {"Side by side", true, 0, Qt::Horizontal, false, false, 1, 0},
        {"One above the other", true, 1, Qt::Vertical, false, false, 0, 0},
        {"Hide translation", false, 0, Qt::Vertical, false, true, 0, 1},
        {"Hide original while the translation is hidden", false, 1, Qt::Vertical, true, false, 0, 2},
        {"Hide original again shows both", false, 1, Qt::Vertical, false, false, 0, 0},
        {"Side by side with both shown", true, 0, Qt::Horizontal, false, false, 1, 0},
    };
    openWindow();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        (step.direction ? window->viewsDirectionSegmentedControl() : window->panelsStateSegmentedControl())
            ->click(step.segment);
        // reopen runs at the end of both passes, so the second pass checks a reopened window. The
        // next step's click therefore acts on a window rebuilt from stored settings, not on the
        // one it clicked before.
        for (const char *when : {"at once", "after a restart"}) {
            SCOPED_TRACE(when);
            EXPECT_EQ(general->generalSplitView()->orientation(), step.orientation);
            EXPECT_EQ(general->isOriginalPanelHidden(), step.originalHidden);
            EXPECT_EQ(general->isTranslatePanelHidden(), step.translationHidden);
            EXPECT_EQ(general->fromTranslateTextView()->isVisible(), !step.originalHidden);
            EXPECT_EQ(general->toTranslateTextView()->isVisible(), !step.translationHidden);
            // The panel control's segments mirror the hidden flags: segment 0 is selected exactly
            // while the translation is hidden, and segment 1 exactly while the original is hidden.
            EXPECT_EQ(window->panelsStateSegmentedControl()->isSelectedForSegment(0), step.translationHidden);
            EXPECT_EQ(window->panelsStateSegmentedControl()->isSelectedForSegment(1), step.originalHidden);
            EXPECT_TRUE(window->viewsDirectionSegmentedControl()->isSelectedForSegment(
                step.orientation == Qt::Horizontal ? 0 : 1));
            EXPECT_EQ(storedInteger(QVGeneralWindowController::kUserDefaultTranslateViewsDirection),
                      step.storedDirection);
            EXPECT_EQ(storedInteger(QVGeneralWindowController::kUserDefaultTranslateViewsShowState),
                      step.storedShowState);
            reopen();
        }
    }
}

// Until a pane is registered under "Main"/"QVMTransitContenerController", segment 2 is disabled,
// carries the missing-window tooltip and ignores a click. Registration is read only when a window
// is built, hence the reopen. The controller is removed at the end; EXPECT failures do not stop
// the test, so that removal still runs.
TEST_F(FirstUseWindowTest, HideHistoryWaitsForTheSidePanelAndThenWorks) {
    openWindow();
    QToolButton *history = window->panelsStateSegmentedControl()->segmentButton(2);
    EXPECT_FALSE(history->isEnabled());
    EXPECT_EQ(history->toolTip(), QVMControlAvailability::missingToolTip(history->accessibleName()));
    history->click();
    EXPECT_FALSE(window->panelsStateSegmentedControl()->isSelectedForSegment(2));

    // The side-panel part registers its pane: the next window has it and the segment works.
    QVMInterfaceFactory::shared().registerController<SidePane>(
        QStringLiteral("Main"), QStringLiteral("QVMTransitContenerController"));
    reopen();
    history = window->panelsStateSegmentedControl()->segmentButton(2);
    EXPECT_TRUE(history->isEnabled());
    EXPECT_EQ(history->toolTip(), history->text());
    window->panelsStateSegmentedControl()->click(2);
    // Hiding history collapses the split panel and stores 1 under the history key.
    EXPECT_TRUE(window->splitController()->isPanelCollapsed());
    EXPECT_TRUE(window->panelsStateSegmentedControl()->isSelectedForSegment(2));
    EXPECT_EQ(storedInteger(QVGeneralWindowController::kUserDefaultHistoryViewShow), 1);
    QVMInterfaceFactory::shared().removeController(QStringLiteral("Main"),
                                                   QStringLiteral("QVMTransitContenerController"));
}

// Every control starts disabled because none of its windows is installed. The install closures
// capture the shared hooks by reference and fill them in later. "Web page" stays off even once
// installed, because of its own condition, and "More apps" has no install, so the second pass
// skips it.
TEST_F(FirstUseWindowTest, AControlIsEnabledExactlyWhileItsWindowIsInstalled) {
    openWindow();
    general->setTextAndTranslation(QStringLiteral("Hello"), QStringLiteral("Hallo"));
    QVMInterfaceHooks &hooks = QVMInterfaceHooks::shared();
    const auto viewHook = [](QVMGeneralViewController *) {};
    struct Case {
        const char *name;
        QAbstractButton *control;
        std::function<void()> install; // empty: nothing to install in a test
        bool enabledOnceInstalled;     // the control's own condition (languages, a result)
    } cases[] = {
        {"Picture", general->photoButton(), [&] { hooks.onOpenPhoto = viewHook; }, true},
        // German pages cannot be translated, so the control stays off for its own reason.
        {"Web page", general->webPageButton(), [&] { hooks.onOpenTranslateWebPages = viewHook; }, false},
        {"Document", general->fileButton(), [&] { hooks.onOpenFile = viewHook; }, true},
        {"Favourite", general->favoriteButton(), [&] { hooks.onFavorite = viewHook; }, true},
        {"Share", general->shareButton(), [&] { hooks.onShare = [](auto *, auto *) {}; }, true},
        {"Quick translator", window->agentButton(), [&] { hooks.showAgent = viewHook; }, true},
        {"Settings", window->settingsButton(),
         [] {
             QVMInterfaceFactory::shared().registerController<RecordingSettingsWindow>(
                 QStringLiteral("Settings"), QStringLiteral("QVMSettingsWindowController"));
         },
         true},
        {"Source language", window->fromLanguageButton(),
         [] {
             QVMInterfaceFactory::shared().registerSegue<RecordingSettingsWindow>(
                 QString::fromLatin1(QVGeneralWindowController::kLanguagesControllerSegue),
                 QVMInterfaceFactory::SegueKind::Show);
         },
         true},
        {"More apps (no address known)", window->moreAppsButton(), {}, false},
    };
    // First pass, before any install: each control is off with the expected tooltip. "More apps"
    // gets a reason-bearing tooltip instead of the missing-window one. A click must not add any
    // line to the crash reporter.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.control->isEnabled());
        // A link waits for its address, not for a window.
        const QString expected =
            c.control == window->moreAppsButton()
                ? QVMControlAvailability::disabledToolTip(
                      c.control->accessibleName(),
                      QVLocalizedString(QStringLiteral("_loc_reason_more_apps_no_address")))
                : QVMControlAvailability::missingToolTip(c.control->accessibleName());
        EXPECT_EQ(c.control->toolTip(), expected);
        // Pressing a disabled control does nothing, quietly.
        ScopedCrashReporter reporter;
        c.control->click();
        EXPECT_EQ(reporter.reporter->lines.size(), 0);
    }
    // Installing only changes the hooks and the factory; the window is not told.
    for (const Case &c : cases) {
        if (c.install)
            c.install();
    }
    // Nobody tells the window: it looks again when it becomes active.
    switchWindowsAndBack();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.install)
            continue;
        // An installed control that is on shows just its name as its tooltip. One that is off
        // shows "name: reason", and the message prints the whole tooltip if the prefix check
        // fails.
        EXPECT_EQ(c.control->isEnabled(), c.enabledOnceInstalled);
        // Installed but off (the pair cannot use it): the tooltip says why.
        if (c.enabledOnceInstalled) {
            EXPECT_EQ(c.control->toolTip(), c.control->accessibleName());
        } else {
            EXPECT_TRUE(c.control->toolTip().startsWith(c.control->accessibleName() + QStringLiteral(": ")))
                << c.control->toolTip().toStdString();
        }
    }
    EXPECT_TRUE(window->toLanguageButton()->isEnabled());
    // Unlike installs, a removal from the factory disables the settings button without
    // reactivating the window.
    QVMInterfaceFactory::shared().removeController(QStringLiteral("Settings"),
                                                   QStringLiteral("QVMSettingsWindowController"));
    // A removal from the factory is seen at once.
    EXPECT_FALSE(window->settingsButton()->isEnabled());
    // Unregisters the languages segue so later tests start without it.
    QVMInterfaceFactory::shared().removeSegue(
        QString::fromLatin1(QVGeneralWindowController::kLanguagesControllerSegue));
}

// Plain Tab and Shift+Tab (sent as Backtab with Shift) move focus out of a text view and leave its
// text empty. Ctrl+Tab keeps the focus and inserts one tab character.
TEST_F(FirstUseWindowTest, TabLeavesTheTextViewsAndCtrlTabInsertsATab) {
    openWindow();
    window->window()->activateWindow();
    qvtest::waitUntil([&] { return QApplication::activeWindow() == window->window(); }, 1000);
    PaddingTextView *source = general->fromTranslateTextView();
    PaddingTextView *result = general->toTranslateTextView();
    struct Case {
        const char *name;
        PaddingTextView *view;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool focusStays;
        QString textAfter;
    } cases[] = {
        {"Tab in the source", source, Qt::Key_Tab, Qt::NoModifier, false, QString()},
        {"Shift+Tab in the source", source, Qt::Key_Backtab, Qt::ShiftModifier, false, QString()},
        {"Tab in the result", result, Qt::Key_Tab, Qt::NoModifier, false, QString()},
        {"Ctrl+Tab in the source", source, Qt::Key_Tab, Qt::ControlModifier, true, QStringLiteral("\t")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first lets textAfter be compared exactly, independent of earlier cases.
        c.view->clear();
        c.view->setFocus();
        // A key sent to a view without focus would prove nothing, so this aborts the test instead
        // of going on.
        ASSERT_TRUE(qvtest::waitUntil([&] { return c.view->hasFocus(); }, 1000));
        // sendEvent delivers the press synchronously, so focus and text can be checked straight
        // after.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(c.view, &press);
        EXPECT_EQ(c.view->hasFocus(), c.focusStays);
        EXPECT_EQ(c.view->toPlainText(), c.textAfter);
    }

    // Tab reaches every control that can act, the language buttons and panel buttons included.
    QSet<QWidget *> reached;
    source->setFocus();
    // Walks the Tab chain at most 60 times and stops early if nothing has focus; the chain may
    // cycle, and the set keeps each widget once.
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        reached.insert(QApplication::focusWidget());
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
    }
    // Every enabled, visible button must have been reached; Qt's internal widgets, named with the
    // "qt_" prefix, are left out.
    for (QAbstractButton *button : window->window()->findChildren<QAbstractButton *>()) {
        if (!button->isEnabled() || !button->isVisible() ||
            button->objectName().startsWith(QLatin1String("qt_")))
            continue;
        EXPECT_TRUE(reached.contains(button)) << button->accessibleName().toStdString();
    }
    EXPECT_TRUE(reached.contains(result));
}

// Columns: the Return setting, the modifiers held, whether a picture window is set, and the
// expected request count. Plain Return with the setting off makes no request, while Ctrl+Return
// makes one in every case. With a picture window set, both rows shown expect exactly one request.
TEST_F(FirstUseWindowTest, CtrlReturnTranslatesWhateverTheReturnSetting) {
    struct Case {
        bool returnTranslates;
        Qt::KeyboardModifiers modifiers;
        bool pictureWindowOpen; // the tool bar's Translate serves it then, the panel's keys do not
        int requests;
    } cases[] = {{false, Qt::NoModifier, false, 0},     {false, Qt::ControlModifier, false, 1},
                 {true, Qt::ControlModifier, false, 1}, {true, Qt::NoModifier, false, 1},
                 {false, Qt::ControlModifier, true, 1}, {true, Qt::NoModifier, true, 1}};
    openWindow();
    // Only whether a controller is set matters here, so a plain QObject is passed.
    QObject pictureWindow;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.returnTranslates << " " << int(c.modifiers) << " " << c.pictureWindowOpen);
        general->setPhotoRecognitionController(c.pictureWindowOpen ? &pictureWindow : nullptr);
        // Clearing the recorded calls makes each case count only its own requests.
        online->calls.clear();
        defaults().setBool(c.returnTranslates,
                           QString::fromLatin1(QVMGeneralViewController::kTranslateByEnterSetting));
        // The first case expects no request, so typing and advancing by 5000 make no counted
        // request by themselves in that setting; the count there comes from the key alone.
        type(QStringLiteral("Good day"));
        advance(5000);
        press(general->fromTranslateTextView(), Qt::Key_Return, c.modifiers);
        EXPECT_EQ(online->calls.size(), c.requests);
    }
    // pictureWindow is a local, so the controller must not keep pointing at it once the test
    // returns.
    general->setPhotoRecognitionController(nullptr);
}

TEST_F(FirstUseWindowTest, MenusFollowTheDesktopConventions) {
    openWindow();
    QMenuBar *bar = window->window()->menuBar();
    // Actions are found by object name among the menu bar's children; a missing name gives null,
    // which the ASSERT below catches before any use.
    const auto action = [bar](const char *name) {
        return bar->findChild<QAction *>(QString::fromLatin1(name));
    };
    struct Case {
        const char *name;
        QKeySequence::StandardKey key;
    } shortcuts[] = {
        {"quitAction", QKeySequence::Quit},       {"closeAction", QKeySequence::Close},
        {"_loc_menu_undo", QKeySequence::Undo},   {"_loc_menu_redo", QKeySequence::Redo},
        {"_loc_menu_cut", QKeySequence::Cut},     {"_loc_menu_copy", QKeySequence::Copy},
        {"_loc_menu_paste", QKeySequence::Paste}, {"_loc_menu_select_all", QKeySequence::SelectAll}};
    for (const Case &c : shortcuts) {
        SCOPED_TRACE(c.name);
        QAction *found = action(c.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->shortcut(), QKeySequence(c.key));
    }
    // Quit sits last in the application menu.
    EXPECT_EQ(window->applicationMenu()->actions().last(), window->quitAction());

    // The Edit menu acts on the text view with the focus.
    window->window()->activateWindow();
    PaddingTextView *source = general->fromTranslateTextView();
    source->setFocus();
    ASSERT_TRUE(qvtest::waitUntil([&] { return source->hasFocus(); }, 1000));
    source->setPlainText(QStringLiteral("Guten Tag"));
    // Select all, then cut, then undo: the text is fully selected, emptied, and restored word for
    // word.
    action("_loc_menu_select_all")->trigger();
    EXPECT_EQ(source->textCursor().selectedText(), QStringLiteral("Guten Tag"));
    action("_loc_menu_cut")->trigger();
    EXPECT_TRUE(source->toPlainText().isEmpty());
    action("_loc_menu_undo")->trigger();
    EXPECT_EQ(source->toPlainText(), QStringLiteral("Guten Tag"));

    // About names the version of the bundle.
    action("aboutAction")->trigger();
    // The About box is found as a child of the main window under the object name "aboutBox" and
    // must contain the bundle version.
    auto *about = window->window()->findChild<QMessageBox *>(QStringLiteral("aboutBox"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->text().contains(QVMUtils::getAppVersionFromBundle()));
    about->close();

    // Close closes the main window.
    action("closeAction")->trigger();
    // Close hides the main window rather than leaving it on screen.
    EXPECT_FALSE(window->window()->isVisible());
}

TEST_F(FirstUseWindowTest, EveryControlIsNamedAndTheSourceInvitesText) {
    openWindow();
    expectEveryControlNamed(window->window());
    EXPECT_EQ(window->swapButton()->accessibleName(), QStringLiteral("Swap languages"));
    EXPECT_EQ(window->swapButton()->toolTip(), QStringLiteral("Swap languages"));
    // Both part-of-speech pop-ups are disabled on an empty panel, so each tooltip reads "name:
    // reason". Their names must also differ from each other.
    for (QComboBox *popUp : {general->partOfSpeechFromButton(), general->partOfSpeechToButton()}) {
        EXPECT_FALSE(popUp->accessibleName().isEmpty());
        // Off on an empty panel, saying why.
        EXPECT_TRUE(popUp->toolTip().startsWith(popUp->accessibleName() + QStringLiteral(": ")));
    }
    EXPECT_NE(general->partOfSpeechFromButton()->accessibleName(),
              general->partOfSpeechToButton()->accessibleName());
    EXPECT_FALSE(general->fromTranslateTextView()->placeholderText().isEmpty());
    // Both language buttons read "<language> ▾" with one blank, whatever the stored name.
    EXPECT_EQ(window->fromLanguageButton()->text(), QStringLiteral("English (UK) \u25BE"));
    EXPECT_EQ(window->toLanguageButton()->text(), QStringLiteral("German \u25BE"));
}

// First the window opens light and the checks cover the switch between palettes on a live window.
// Then the desktop is set dark before a new window exists, so its first palette must already be
// readable.
TEST_F(FirstUseWindowTest, EveryColourPairIsReadableLiveAndAtStartInBothAppearances) {
    // Live: the window opens light and the desktop switches.
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::Light);
    openWindow();
    general->setTextAndTranslation(QStringLiteral("Hello"), QStringLiteral("Hallo"));
    expectReadableInBothPalettes(window->window());

    // At start: the desktop is dark before the window exists.
    delete window;
    window = nullptr;
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::Dark);
    openWindow();
    expectReadable(window->window(), "dark at start");
    // QColor lightness ranges over 0 to 255, so a value below 128 means the window background
    // really started dark.
    EXPECT_LT(window->window()->palette().color(QPalette::Window).lightness(), 128);
}

#include "QVGeneralWindowFirstUseTest.moc"
