#include "GeneralViewTestSupport.h"

#include "platform/BackendConfig.h"
#include "ui/controls/QVMSegmentedControl.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/main/QVMGeneralAndHistorySplitController.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace uitest;

namespace {

// An empty subclass that gives these tests their own fixture name while keeping every
// GeneralViewTest helper.
class GeneralWindowTest : public GeneralViewTest {};

// A language list stand-in: what the toolbar's segue hands it.
class RecordingLanguageList : public QObject {
    Q_OBJECT
    Q_PROPERTY(uint sideIndex MEMBER sideIndex)
public:
    using QObject::QObject;
    // Invokable, so it can be called by name through the meta-object system. The language list
    // test checks that the window passes itself.
    Q_INVOKABLE void setDelegateLanguage(QObject *delegate) { this->delegate = delegate; }
    // Stores whatever side the caller gives. The target button passes 2 in the language list test.
    Q_INVOKABLE void setSideIndex(uint side) { sideIndex = side; }
    Q_INVOKABLE void showWindow() { shown = true; }
    QObject *delegate = nullptr;
    uint sideIndex = 0;
    bool shown = false;
};

// The same recording behaviour under the class name QVMLanguagesViewController. The language list
// test's segue factory builds this type.
class QVMLanguagesViewController : public RecordingLanguageList {
    Q_OBJECT
public:
    using RecordingLanguageList::RecordingLanguageList;
};

} // namespace

TEST(GeneralWindowFrame, OpensCentredWideEnoughForItsToolbarAndWithinTheScreen) {
    const QSize base = QVGeneralWindowController::kDefaultWindowSize;
    const int slack = QVGeneralWindowController::kToolbarSlack;
    // Each case gives a toolbar width, the usable screen rectangle and the size expected back.
    const struct {
        const char *name;
        int toolbar;
        QRect available;
        QSize size;
    } cases[] = {
        {"screen smaller than the window", 1200, QRect(0, 30, 800, 570), QSize(800, 570)},
        {"toolbar wider than the default", 1200, QRect(0, 0, 1920, 1050), QSize(1200 + slack, base.height())},
        {"toolbar narrower than the default", 300, QRect(100, 0, 1920, 1050), base},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected sizes work as follows. When the screen is smaller than the window, the
        // result shrinks to the available 800×570. When the toolbar is wider than the default
        // width, the width becomes 1200 plus the slack. When the toolbar is narrower, the default
        // size stands.
        const QRect frame = QVGeneralWindowController::defaultFrame(c.toolbar, c.available);
        EXPECT_EQ(frame.size(), c.size);
        EXPECT_TRUE(c.available.contains(frame));
        // A Manhattan distance of at most 2 lets the centres differ by a pixel on each axis when
        // halving odd sizes rounds.
        EXPECT_LE((frame.center() - c.available.center()).manhattanLength(), 2);
    }
}

TEST_F(GeneralWindowTest, LanguageButtonsNameTheLanguageAsTheListsDo) {
    addLanguage("en_US", "English (US)", "en", {});
    openWindow();
    // Each label is the language's display name followed by a down-pointing triangle.
    EXPECT_EQ(window->fromLanguageButton()->text(), QStringLiteral("English (UK) \u25BE"));
    EXPECT_EQ(window->toLanguageButton()->text(), QStringLiteral("German \u25BE"));
    EXPECT_EQ(window->window()->windowTitle(), QVGeneralWindowController::windowTitle());
    // A refresh of the catalogue updates them.
    ASSERT_FALSE(QVSettingsService::setLanguageTo(language("en_US")));
    // The buttons change only once this notification is posted.
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(QVGeneralWindowController::kSettingsDidChangedNotification));
    EXPECT_EQ(window->toLanguageButton()->text(), QStringLiteral("English (US) \u25BE"));
}

TEST_F(GeneralWindowTest, OnlyWithoutANetworkDoesARefreshHandThePairToTheOfflineEngine) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable);
        // The recorder is cleared on each pass, so the expectation counts only the window opened
        // in that pass.
        offline->pairs.clear();
        platform::NetworkStatus::shared().setOverride(reachable ? platform::NetworkStatus::ReachableViaOther
                                                                : platform::NetworkStatus::NotReachable);
        openWindow();
        window->updateLanguages();
        // Opening the window and the explicit refresh together must hand the pair over twice when
        // there is no network, and never when a network is reachable.
        const QStringList expected = reachable ? QStringList() : QStringList({"en_GB-de_DE", "en_GB-de_DE"});
        EXPECT_EQ(offline->pairs, expected);
        // The window is deleted so the next pass opens its own. The upload count checked after the
        // loop then covers both windows.
        delete window;
        window = nullptr;
    }
    // Untranslated words are offered once per window.
    EXPECT_EQ(offline->uploads, 2);
}

// Each case gives the three stored values and the toolbar state and hidden panels they must
// restore. Unset values select only the direction's segment 1 and hide nothing. A show state of 2
// selects segments 1 and 2 and hides the original panel. A show state of 1 selects segment 0 and
// hides the translation panel.
TEST_F(GeneralWindowTest, StoredPanelChoicesRestoreTheToolbarSegments) {
    struct Case {
        QVariant showState, history, direction;
        bool seg0, seg1, seg2;
        int directionSegment;
        QStringList collapses;
    } cases[] = {
        {QVariant(), QVariant(), QVariant(), false, false, false, 1, {}},
        {2, 1, 1, false, true, true, 0, {"original"}},
        {1, 0, 0, true, false, false, 1, {"translation"}},
    };
    // Which panels the view has hidden.
    const auto hiddenPanels = [this] {
        QStringList hidden;
        if (general->isOriginalPanelHidden())
            hidden << "original";
        if (general->isTranslatePanelHidden())
            hidden << "translation";
        return hidden;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.showState.toString().toStdString());
        // All three keys are written for every case, including the invalid QVariants of the first,
        // so nothing carries over from the previous case.
        defaults().setObject(
            c.showState, QString::fromLatin1(QVGeneralWindowController::kUserDefaultTranslateViewsShowState));
        defaults().setObject(c.history,
                             QString::fromLatin1(QVGeneralWindowController::kUserDefaultHistoryViewShow));
        defaults().setObject(
            c.direction, QString::fromLatin1(QVGeneralWindowController::kUserDefaultTranslateViewsDirection));
        openWindow();
        QVMSegmentedControl *panels = window->panelsStateSegmentedControl();
        EXPECT_EQ(panels->isSelectedForSegment(0), c.seg0);
        EXPECT_EQ(panels->isSelectedForSegment(1), c.seg1);
        EXPECT_EQ(panels->isSelectedForSegment(2), c.seg2);
        EXPECT_TRUE(window->viewsDirectionSegmentedControl()->isSelectedForSegment(c.directionSegment));
        EXPECT_EQ(hiddenPanels(), c.collapses);
        delete window;
        window = nullptr;
    }
    // Segment 1 deselects segment 0 and hides the source panel.
    openWindow();
    QVMSegmentedControl *panels = window->panelsStateSegmentedControl();
    // Clicking 0 and then 1 checks that segment 1 takes segment 0's place instead of adding to it.
    panels->click(0);
    panels->click(1);
    EXPECT_FALSE(panels->isSelectedForSegment(0));
    EXPECT_EQ(hiddenPanels(), QStringList({"original"}));
}

TEST_F(GeneralWindowTest, OneSettingsWindowShowsTheTabAskedForLast) {
    // QPointer turns a settings window that the controller deleted into null instead of a dangling
    // pointer.
    QList<QPointer<RecordingSettingsWindow>> made;
    QVMInterfaceFactory::shared().registerController(
        QStringLiteral("Settings"), QStringLiteral("QVMSettingsWindowController"), [&](QObject *parent) {
            made.append(new RecordingSettingsWindow(parent));
            return made.last().data();
        });
    openWindow();
    window->onSettings();
    window->showSettingsScreenWithTab(4);
    // Each of the two calls made a window, so the second request replaced the first window instead
    // of reusing it.
    ASSERT_EQ(made.size(), 2);
    EXPECT_TRUE(made.at(0).isNull() || made.at(0)->closed);
    EXPECT_EQ(made.at(1)->selected, 4);
    EXPECT_EQ(made.at(1)->tabToOpen, 4);
    EXPECT_TRUE(made.at(1)->shown);
    EXPECT_EQ(window->settingsController(), made.at(1).data());
    // The analytics event counts once across both calls.
    EXPECT_EQ(analytics->withAction(QStringLiteral("Click Settings button")).size(), 1);
    QVMInterfaceFactory::shared().removeController(QStringLiteral("Settings"),
                                                   QStringLiteral("QVMSettingsWindowController"));

    // Without the settings part, asking writes its line and opens nothing.
    ScopedCrashReporter reporter;
    // With the registration removed, the factory cannot make the window, and the controller writes
    // one line to the crash reporter.
    window->showSettingsScreenWithTab(1);
    EXPECT_EQ(reporter.countLines(QStringLiteral("[ui] QVMSettingsWindowController not available")), 1);
}

TEST_F(GeneralWindowTest, SwapReversesThePairMovesTheResultAndTranslatesOnce) {
    openWindow();
    type(QStringLiteral("Good day"));
    general->translateOperation();
    answer(0, QStringLiteral("Guten Tag"), 10);
    ASSERT_TRUE(rendered());
    advance(5000);
    window->swapButton()->click();
    EXPECT_EQ(QVSettingsService::languageFrom(), QStringLiteral("de_DE"));
    EXPECT_EQ(QVSettingsService::languageTo(), QStringLiteral("en_GB"));
    EXPECT_EQ(window->fromLanguageButton()->text(), QStringLiteral("German \u25BE"));
    EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), QStringLiteral("Guten Tag"));
    EXPECT_TRUE(general->toTranslateTextView()->toPlainText().isEmpty());
    // The first call translated "Good day". The swap caused exactly one more call.
    ASSERT_EQ(online->calls.size(), 2);
    EXPECT_EQ(online->calls.at(1).text, QStringLiteral("Guten Tag"));
    EXPECT_EQ(online->calls.at(1).from, QStringLiteral("de_DE"));
    // The event names the pair that was reversed.
    ASSERT_EQ(analytics->withAction(QStringLiteral("Click Reverse language")).size(), 1);
    // The event parameters carry the pair as it was before the swap.
    EXPECT_EQ(analytics->withAction(QStringLiteral("Click Reverse language")).at(0).params,
              QVariantMap({{"language_from", "en_GB"}, {"language_to", "de_DE"}}));

    // Automatic detection as the source: no swap and no event.
    setPair(QStringLiteral("auto-detection"), QStringLiteral("de_DE"));
    advance(5000);
    window->swapButton()->click();
    // With automatic detection as the source, the click leaves the pair, the calls and the events
    // as they were.
    EXPECT_EQ(QVSettingsService::languageFrom(), QStringLiteral("auto-detection"));
    EXPECT_EQ(online->calls.size(), 2);
    EXPECT_EQ(analytics->withAction(QStringLiteral("Click Reverse language")).size(), 1);
}

TEST_F(GeneralWindowTest, TheLanguageListGetsItsSideAndTheButtonWaitsForItToClose) {
    QPointer<RecordingLanguageList> list;
    // The real list stands aside for the recording one.
    QVMInterfaceFactory::shared().removeSegue(
        QString::fromLatin1(QVGeneralWindowController::kLanguagesControllerSegue));
    QVMInterfaceFactory::shared().registerSegue(
        QString::fromLatin1(QVGeneralWindowController::kLanguagesControllerSegue),
        [&](QObject *parent) {
            list = new QVMLanguagesViewController(parent);
            return list.data();
        },
        QVMInterfaceFactory::SegueKind::Show);
    openWindow();
    window->toLanguageButton()->click();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->sideIndex, 2u);
    EXPECT_EQ(list->delegate, window);
    EXPECT_TRUE(list->shown);
    // Only the button that opened the list is disabled, until the list reports that it is closing.
    EXPECT_FALSE(window->toLanguageButton()->isEnabled());
    EXPECT_TRUE(window->fromLanguageButton()->isEnabled());

    // Choosing a language translates with the new pair; closing enables the button again.
    type(QStringLiteral("Hello"));
    ASSERT_FALSE(QVSettingsService::setLanguageTo(language("fr_FR")));
    // Called by name, as the list would call its delegate once a language is chosen.
    QMetaObject::invokeMethod(window, "languageDidUpdate", Q_ARG(QObject *, list.data()));
    ASSERT_EQ(online->calls.size(), 1);
    EXPECT_EQ(online->calls.at(0).to, QStringLiteral("fr_FR"));
    QMetaObject::invokeMethod(window, "languageControllerWillDismiss", Q_ARG(QObject *, list.data()));
    EXPECT_TRUE(window->toLanguageButton()->isEnabled());
    // Only the recording segue is removed here; the real one is not registered again.
    QVMInterfaceFactory::shared().removeSegue(
        QString::fromLatin1(QVGeneralWindowController::kLanguagesControllerSegue));
}

TEST_F(GeneralWindowTest, WithoutAConfiguredBackendTheProgramTranslatesOffline) {
    // Every host is overridden with an address under an example domain. The checks below show that
    // the program counts this as no backend.
    const char *hosts[][2] = {{"QV_API_HOST", "https://api.quorvalde.example"},
                              {"QV_ACCOUNT_HOST", "https://account.quorvalde.example"},
                              {"QV_CLIENT_HOST", "https://client.quorvalde.example"},
                              {"QV_PUSH_HOST", "https://push.quorvalde.example"},
                              {"QV_ANALYTICS_HOST", "https://analytics.quorvalde.example"},
                              {"QV_MAKER_DOMAIN", "https://quorvalde.example"}};
    for (const auto &host : hosts)
        platform::BackendConfig::overrideHost(host[0], QUrl(QString::fromLatin1(host[1])));
    // The environment's forced network status is saved, then unset along with any override, so
    // detection alone decides the status.
    const QByteArray forced = qgetenv(platform::NetworkStatus::kEnvironmentVariable);
    qunsetenv(platform::NetworkStatus::kEnvironmentVariable);
    platform::NetworkStatus::shared().setOverride(std::nullopt);

    EXPECT_FALSE(QVMUtils::isBackendConfigured());
    // With no backend configured, the network is reported unavailable even without an override, so
    // the translation goes only to the offline engine.
    EXPECT_FALSE(QVMUtils::isNetworkAvailable());
    openWindow();
    type(QStringLiteral("Hello"));
    general->translateOperation();
    EXPECT_TRUE(online->calls.isEmpty());
    EXPECT_EQ(offline->texts, QStringList({"Hello"}));

    // A stated network status still wins, and one configured host is a backend.
    qputenv(platform::NetworkStatus::kEnvironmentVariable, "online");
    EXPECT_TRUE(QVMUtils::isNetworkAvailable());
    qunsetenv(platform::NetworkStatus::kEnvironmentVariable);
    // A single loopback host on port 9 is enough for the backend to count as configured.
    platform::BackendConfig::overrideHost("QV_API_HOST", QUrl(QStringLiteral("http://127.0.0.1:9")));
    EXPECT_TRUE(QVMUtils::isBackendConfigured());

    // Each host override is cleared. The environment variable is put back only when it held a
    // value before the test.
    for (const auto &host : hosts)
        platform::BackendConfig::overrideHost(host[0], QUrl());
    if (!forced.isEmpty())
        qputenv(platform::NetworkStatus::kEnvironmentVariable, forced);
}

TEST_F(GeneralWindowTest, ReturnAndEnterPressAFocusedToolbarButtonAsSpaceDoes) {
    openWindow();
    QAbstractButton *const buttons[] = {window->swapButton(), window->newButton(),
                                        window->viewsDirectionSegmentedControl()->segmentButton(1)};
    // Nine key and button pairs. Each key press must click its focused button exactly once.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        for (QAbstractButton *button : buttons) {
            SCOPED_TRACE((QKeySequence(key).toString() + " on " + button->accessibleName()).toStdString());
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            // Focus arrives as it would by tabbing, the way a keyboard user reaches the button.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, key);
            EXPECT_EQ(clicked.size(), 1);
        }
}

#include "QVGeneralWindowControllerTest.moc"
