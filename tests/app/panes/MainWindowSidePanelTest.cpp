// The side panel inside the main window: the pair it names, the page its
// header toggle opens, the language lists' choices and the history by keyboard.
#include "PanesTestSupport.h"

#include "panes/history/HistoryAndLanguagesTabViewController.h"
#include "panes/history/QVMAdditionalTabsController.h"
#include "panes/history/QVMHistoryListModel.h"
#include "panes/history/QVMHistoryViewController.h"
#include "panes/history/QVMTransitContenerController.h"
#include "panes/languages/QVMLanguagesViewController.h"
#include "panes/popover/QVMStatusItem.h"
#include "panes/popover/QVMTrayPopoverInstaller.h"

#include "WindowChecks.h"
#include "services/graphics/QVMStyleService.h"
#include "ui/controls/CustomButton.h"
#include "ui/controls/QVMCustomSelectionColorTableView.h"
#include "ui/main/QVMGeneralAndHistorySplitController.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace panestest;

namespace {

// Adds the two helpers that every test in this file uses to reach the panel and read the pair.
class MainWindowSidePanelTest : public PanesTest {
protected:
    // Returns null when the window has no split controller or when its delegate is not a
    // QVMTransitContenerController, because qobject_cast yields null then; the callers assert
    // against null.
    QVMTransitContenerController *panel() {
        auto *split = window->findChild<QVMGeneralAndHistorySplitController *>();
        return split ? qobject_cast<QVMTransitContenerController *>(split->delegateManagePanelLanguage())
                     : nullptr;
    }
    // For example "en_GB > de_DE", the same form the swap test's expected strings use.
    static QString pair() {
        return QVSettingsService::languageFrom() + " > " + QVSettingsService::languageTo();
    }
};

// Counts the application's quit events, keeping them from it.
struct QuitCatcher : QObject {
    QuitCatcher() { qApp->installEventFilter(this); }
    // Removing the filter on destruction stops the application from routing events through a
    // destroyed object.
    ~QuitCatcher() override { qApp->removeEventFilter(this); }
    // Only a Quit event returns true, and so is swallowed; ++quits is always at least 1 there, so
    // the count grows exactly once per quit, and every other event passes on with false.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Quit && ++quits; }
    int quits = 0;
};

} // namespace

// New, a history row and the user's quits ask first about an edit the history lacks, as File, Open does.
TEST_F(MainWindowSidePanelTest, AnEditIsNeverDroppedWithoutTheSaveQuestion) {
    // The tray must count as available so that installTrayPopover builds the status item's menu,
    // which the tray's Quit road triggers.
    QVMStatusItem::setTrayAvailabilityCheck([] { return true; });
    // Runs on every exit, early ASSERT returns included, so later tests start without a status
    // item and with the default availability check.
    const auto noTray = qScopeGuard([] {
        QVMStatusItem::sharedInstance().reset();
        QVMStatusItem::setTrayAvailabilityCheck({});
    });
    installTrayPopover();
    // Record 100 ("one") is put on the main view before every round; record 200 ("two") is what a
    // click on a history row opens.
    const QVTranslationRealm stored = save(100, "one"), other = save(200, "two");
    openWindow();
    // The tray road looks its quit action up in this menu, so the loop cannot start before the
    // menu exists.
    ASSERT_TRUE(qvtest::waitUntil([] { return QVMStatusItem::sharedInstance().menu() != nullptr; }));
    QuitCatcher catcher;
    // Posts the history-action notification with record 200 as its object, without needing a
    // visible row to click.
    const auto clickRow = [&] { // what a click on the row posts
        platform::NotificationCenter::defaultCenter().post(
            QVMGeneralViewController::kActionHistoryNotification,
            {{"object", QVariant::fromValue(platform::Object(other))}});
    };
    // Each road is tried with each answer below; quits is the number of quit events expected when
    // the action goes ahead.
    const struct {
        const char *road;
        std::function<void()> act;
        const char *source; // once answered Don't Save
        int quits;
    } roads[] = {
        {"New", [this] { window->newButton()->click(); }, "", 0},
        {"a history row", clickRow, "two", 0},
        {"Quit and its key", [this] { window->quitAction()->trigger(); }, "one", 1},
        {"the tray's Quit",
         [] { QVMStatusItem::sharedInstance().menu()->findChild<QAction *>("quit")->trigger(); }, "one", 1},
    };
    // Answer 0 means nothing was edited, so no question may appear; the second button return keeps
    // the edit and stops the action, and the third lets the action go ahead.
    for (const auto &road : roads) {
        for (const int answer :
             {0, QVMAlertPresenter::kSecondButtonReturn, QVMAlertPresenter::kThirdButtonReturn}) {
            SCOPED_TRACE(std::string(road.road) + ", answer " + std::to_string(answer)); // 0: nothing edited
            // Reloading record 100 each round resets the text to "one", whatever the previous
            // round left.
            general->showHistory(stored);
            ASSERT_TRUE(rendered());
            // Appending makes the source text differ from the stored record, which is what should
            // raise the question.
            if (answer != 0)
                general->toTranslateTextView()->append("EDITED");
            // The alert log, the queued answer and the quit count are reset so each round is
            // checked on its own.
            alerts->shown.clear();
            alerts->answers = {answer};
            catcher.quits = 0;
            road.act();
            // Lets posted notifications and queued work run before the checks.
            qvtest::spin(20);
            // For example, "a history row" with the third button shows "two" and no quit, while
            // "Quit and its key" with it keeps "one" and counts one quit.
            const bool kept = answer == QVMAlertPresenter::kSecondButtonReturn;
            EXPECT_EQ(catcher.quits, kept ? 0 : road.quits);
            EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), kept ? "one" : road.source);
            // Exactly one question for an edited text and none for an untouched one, on every
            // road.
            ASSERT_EQ(alerts->shown.size(), answer == 0 ? 0 : 1);
            for (const auto &asked : alerts->shown) // the File, Open question, Escape its Cancel
                EXPECT_EQ(asked.title + '|' + asked.buttons.value(asked.escapeButton),
                          "Unsaved translation|Cancel");
        }
    }
}

TEST_F(MainWindowSidePanelTest, ChoosingTheOtherSidesLanguageSwapsThePairOrIsRefused) {
    // A side-1 pick of the current target, or a side-2 pick of the current source, trades the two;
    // a side-2 pick of a new language only replaces the target.
    const struct {
        const char *from, *to;
        uint side;
        const char *chosen;
        const char *expected;
        int announced;
        int alertsShown;
    } cases[] = {
        {"en_GB", "de_DE", 1, "de_DE", "de_DE > en_GB", 1, 0},
        {"en_GB", "de_DE", 2, "en_GB", "de_DE > en_GB", 1, 0},
        // Automatic detection never names a target: nothing can trade places.
        {"auto-detection", "de_DE", 1, "de_DE", "auto-detection > de_DE", 0, 1},
        {"en_GB", "de_DE", 2, "fr_FR", "en_GB > fr_FR", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " > " + c.to + ", side " + std::to_string(c.side) + " " +
                     c.chosen);
        // Each case sets its own starting pair, so the cases do not depend on one another.
        setPair(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        alerts->shown.clear();
        // Counts only the did-select notifications posted from here on.
        NotificationCounter posted(QVMLanguagesViewController::kDidSelectLanguageNotification);
        // A fresh picker per case, told its side before the selection on that same side.
        QVMLanguagesViewController picker;
        picker.setSideIndex(c.side);
        picker.itemSelected(language(QString::fromLatin1(c.chosen)), c.side);
        EXPECT_EQ(pair(), QString::fromLatin1(c.expected));
        EXPECT_EQ(posted.count, c.announced);
        EXPECT_EQ(alerts->shown.size(), c.alertsShown);
        // Whatever is chosen, the two sides never end up naming the same language.
        EXPECT_NE(QVSettingsService::languageFrom(), QVSettingsService::languageTo());
    }
}

TEST_F(MainWindowSidePanelTest, PanelLanguageButtonsFollowEveryChangeOfThePair) {
    setPair(QStringLiteral("en_GB"), QStringLiteral("de_DE"));
    openWindow();
    QVMTransitContenerController *container = panel();
    ASSERT_NE(container, nullptr);
    // Showing this record moves the target to French, as the second case expects.
    const QVTranslationRealm french = save(100, QStringLiteral("bonjour"), false, true, "fr_FR");
    // The cases run in order, each from the pair the previous one left: en_GB > de_DE swaps to
    // German > English (UK), the record gives English (UK) > French (France), and an outside
    // change of the target gives Arabic.
    const struct {
        const char *how;
        std::function<void()> change;
        const char *from, *to;
    } cases[] = {
        {"toolbar swap", [this] { window->swapButton()->click(); }, "German", "English (UK)"},
        {"a history row", [&] { general->showHistory(french); }, "English (UK)", "French (France)"},
        {"another window's choice",
         [this] { ASSERT_FALSE(QVSettingsService::setLanguageTo(language("ar_AE"))); }, "English (UK)",
         "Arabic"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        c.change();
        // Lets the change notifications reach the panel's buttons before they are read.
        qvtest::spin(5);
        // Each button reads the language's display name, a space and a small down-pointing
        // triangle.
        EXPECT_EQ(container->fromLanguageButton()->text(),
                  QString::fromUtf8(c.from) + QStringLiteral(" \u25BE"));
        EXPECT_EQ(container->toLanguageButton()->text(), QString::fromUtf8(c.to) + QStringLiteral(" \u25BE"));
    }
}

TEST_F(MainWindowSidePanelTest, HeaderToggleNamesThePageItsClickOpens) {
    openWindow();
    QVMTransitContenerController *container = panel();
    ASSERT_NE(container, nullptr);
    // The group that owns the Dictionary, History and Bookmarks states the toggle moves between.
    QVMAdditionalTabsController *group = container->tabViewController()->additionalTabs();
    // A first start shows the dictionary.
    ASSERT_EQ(group->currentAdditionalState(), uint(QVMAdditionalTabsController::Dictionary));
    // The toggle's label names the page a click would open: History while the dictionary shows,
    // Dictionary otherwise, Bookmarks included.
    const struct {
        const char *step;
        std::function<void()> act;
        uint state;
        const char *toggle;
    } steps[] = {
        {"first start", [] {}, QVMAdditionalTabsController::Dictionary, "History"},
        {"toggle", [&] { container->historyToggle()->click(); }, QVMAdditionalTabsController::History,
         "Dictionary"},
        {"toggle again", [&] { container->historyToggle()->click(); },
         QVMAdditionalTabsController::Dictionary, "History"},
        {"Bookmarks tab", [&] { group->bookmarksButton()->click(); }, QVMAdditionalTabsController::Bookmarks,
         "Dictionary"},
        {"toggle from Bookmarks", [&] { container->historyToggle()->click(); },
         QVMAdditionalTabsController::Dictionary, "History"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        // Every step keeps the tab view on its first page; only the group's inner state changes.
        EXPECT_EQ(container->tabViewController()->currentPage(), 0);
        EXPECT_EQ(group->currentAdditionalState(), s.state);
        EXPECT_EQ(container->historyToggle()->text(), QString::fromLatin1(s.toggle));
    }
}

TEST_F(MainWindowSidePanelTest, HistoryKeepsTheKeyboardWhileItsRecordsShow) {
    // Three records; the Down presses below show 200 then 100, so the rows run 300, 200, 100 and
    // the list starts on 300.
    save(100, QStringLiteral("one"));
    save(200, QStringLiteral("two"));
    save(300, QStringLiteral("three"));
    openWindow();
    QVMTransitContenerController *container = panel();
    ASSERT_NE(container, nullptr);
    container->tabViewController()->additionalTabs()->showHistory();
    QVMHistoryViewController *history =
        container->tabViewController()->additionalTabs()->historyViewController();
    QWidget *list = history->historyTable();
    // The window has to be active for setFocus to give the list the keyboard.
    window->window()->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    qvtest::spin(5);
    // Without focus in the list, the key presses below would go elsewhere and prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), list);
    // 0 stands for a main view showing no record.
    const auto idShown = [this] { return general->translateObject().idTranslation().value_or(0); };
    // Space toggles the star of the current row, here record 100, on and then off; Up returns to
    // 200.
    const struct {
        int key;
        qint64 shown;             // the record on the main view afterwards
        bool star;                // of record 100 afterwards
    } keys[] = {
        {Qt::Key_Down, 200, false}, // the list starts on its first row
        {Qt::Key_Down, 100, false},
        {Qt::Key_Space, 100, true},
        {Qt::Key_Space, 100, false},
        {Qt::Key_Up, 200, false},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        // Sent to whichever widget has focus, so a focus change would show in the check that
        // follows.
        press(QApplication::focusWidget(), k.key);
        qvtest::spin(5);
        EXPECT_EQ(QApplication::focusWidget(), list) << "the keyboard stays in the list";
        EXPECT_EQ(idShown(), k.shown);
        EXPECT_EQ(recordAt(100).isFavorite().value_or(false), k.star);
        // A Space press must never reach the main view's source text as typed input.
        EXPECT_EQ(general->fromTranslateTextView()->toPlainText().contains(QLatin1Char(' ')), false);
    }
    // The row's own buttons say what they do, apart from the list.
    ASSERT_NE(history->favoriteButton(), nullptr);
    // Both row buttons need a name and a tooltip of their own, not the list's.
    for (QToolButton *button : {history->favoriteButton(), history->removeButton()}) {
        EXPECT_FALSE(button->accessibleName().isEmpty());
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_NE(button->toolTip(), list->toolTip());
    }
    // The current row is 200 after the last Up, so Delete removes that record.
    press(list, Qt::Key_Delete);
    qvtest::spin(5);
    EXPECT_TRUE(recordAt(200).isNull());
    EXPECT_EQ(QApplication::focusWidget(), list);
    // A clicked row keeps the keyboard too: Space stars it, not the original text.
    const QRect row = history->historyTable()->visualRect(history->historyTable()->model()->index(1, 0));
    QTest::mouseClick(history->historyTable()->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(20, 5));
    press(QApplication::focusWidget(), Qt::Key_Space);
    qvtest::spin(5);
    EXPECT_EQ(idShown(), 100);
    EXPECT_TRUE(recordAt(100).isFavorite().value_or(false));
    EXPECT_EQ(QApplication::focusWidget(), list);
}

TEST_F(MainWindowSidePanelTest, TheWindowWithItsPanelReadsInBothSchemesAndAfterALiveSwitch) {
    save(100, QStringLiteral("one"));
    openWindow();
    // Puts text in both views so they are rendered with content under each scheme.
    general->setTextAndTranslation(QStringLiteral("The dog runs."), QStringLiteral("Der Hund rennt."));
    // Both orders run, so one iteration switches the open window live from Dark to Light.
    for (const auto first : {QVMStyleService::ColorScheme::Dark, QVMStyleService::ColorScheme::Light}) {
        SCOPED_TRACE(int(first));
        QVMStyleService::shared().setDesktopColorScheme(first);
        qvtest::spin(10);
        uitest::expectReadableInBothPalettes(window->window());
        uitest::expectEveryControlNamed(window->window());
    }
}
