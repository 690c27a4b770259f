/*
 * Drives the status-item popover's translation controller through table-driven tests on the
 * PopoverTest fixture. Each test opens the popover and steers network reachability, the fake
 * online and offline translators, speech and analytics recorders, then checks the panels, the
 * message line, the buttons and the stored history. Replies are delivered by hand through the
 * recorded calls and completions, so each test fixes the order in which requests finish. Hooks and
 * factory entries live on shared singletons, so tests either set them per row or undo them before
 * ending.
 */
#include "PopoverTestSupport.h"
#include "WindowChecks.h"

#include "core/localization/QVLocalizedString.h"
#include "panes/popover/QVMStatusItemWindow.h"
#include "ui/controls/TextViewWithPlaceHolder.h"
#include "ui/foundation/QVMInterfaceFactory.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace popovertest;
using uitest::RecordingSettingsWindow;

namespace {

// Builds an error in one fixed translator domain so each row can choose the code the controller
// branches on and the text it must echo as the message line.
platform::Error translatorError(qint64 code, const QString &text) {
    return platform::Error(QStringLiteral("com.translator"), code, text);
}

} // namespace

// Failures first: each leaves the result the user saw and says why in one line.
TEST_F(PopoverTest, FailuresShowOneLineAndKeepTheResult) {
    // One row per failure path. online picks the reachability override, packageCode decides
    // whether the offline fake reports a package error, engineFails makes the offline engine
    // complete with an error, line is both the error text fed in and the message expected, and
    // download says whether the download button must show.
    struct Case {
        const char *name;
        bool online;
        qint64 packageCode; // 0: the pair is installed
        bool engineFails;
        QString line;
        bool download;
        bool blank = false; // the text holds nothing seen
    } cases[] = {
        {"online request fails", true, 0, false, "The server did not answer.", false},
        {"package can be downloaded", false, -204, false, "The German package is not downloaded yet.", true},
        {"pair cannot be offline", false, -202, false, "This pair cannot be translated offline.", false},
        {"engine fails", false, 0, true, "The engine stopped.", false},
        // Nothing seen is blank: no request, and no line.
        {"nothing seen", true, 0, false, "", false, true},
    };
    // The popover is opened once and reused across rows, so each row resets the result text, the
    // network override, the package error and both fakes' recordings before it translates.
    openPopover();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The result panel is seeded so the last expectation can prove that a failure leaves it
        // untouched rather than clearing it.
        popover->translateTextView()->setPlainText(QStringLiteral("earlier result"));
        platform::NetworkStatus::shared().setOverride(c.online ? platform::NetworkStatus::ReachableViaOther
                                                               : platform::NetworkStatus::NotReachable);
        // A nonzero code installs a package error whose text is the expected line; zero resets to
        // a default error, which these rows treat as an installed pair.
        offline->packageError = c.packageCode ? translatorError(c.packageCode, c.line) : platform::Error();
        online->calls.clear();
        offline->completions.clear();
        // The blank row uses only characters that show nothing, so it checks that such text counts
        // as empty and sends no request.
        popover->originalTextView()->setPlainText(c.blank ? QStringLiteral("\u200b\u200d\u200e")
                                                          : QStringLiteral("Hello"));
        popover->translateCurrentText();
        // Rows that fail through the package error need no reply and must have set the message
        // already; the others are completed here, online through the recorded call's failure
        // callback and offline through the stored completion with an empty result.
        if (c.blank) {
            EXPECT_TRUE(online->calls.isEmpty());
        } else if (c.online) {
            ASSERT_EQ(online->calls.size(), 1);
            // The code passed here differs from the row's own; only the error text has to reach
            // the message line.
            online->calls.at(0).failure(translatorError(-1009, c.line));
        } else if (c.engineFails) {
            ASSERT_EQ(offline->completions.size(), 1);
            offline->completions.at(0)(QString(), translatorError(500, c.line));
        }
        EXPECT_EQ(popover->messageText(), c.line);
        // isVisibleTo the view checks the button relative to the popover view, so the result holds
        // whether or not the status window is on screen.
        EXPECT_EQ(popover->downloadButton()->isVisibleTo(popover->view()), c.download);
        EXPECT_EQ(popover->translateTextView()->toPlainText(), QStringLiteral("earlier result"));
    }
}

// A package error offered for download must, on click, build the settings window through the
// factory and select its tab at index 1.
TEST_F(PopoverTest, DownloadOfferOpensTheOfflinePackagesTab) {
    // QPointer goes null if the window is destroyed, so the ASSERT below fails both when the click
    // never built a window and when it is already gone.
    QPointer<RecordingSettingsWindow> settingsWindow;
    // The registered factory captures settingsWindow by reference, so it is removed at the end of
    // the test while that variable still lives.
    QVMInterfaceFactory::shared().registerController(
        QStringLiteral("Settings"), QStringLiteral("QVMSettingsWindowController"), [&](QObject *parent) {
            settingsWindow = new RecordingSettingsWindow(parent);
            return settingsWindow.data();
        });
    openPopover();
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    offline->packageError = translatorError(-204, QStringLiteral("Download the German package."));
    popover->originalTextView()->setPlainText(QStringLiteral("Hello"));
    popover->translateCurrentText();
    ASSERT_TRUE(popover->downloadButton()->isVisibleTo(popover->view()));
    popover->downloadButton()->click();
    ASSERT_TRUE(settingsWindow);
    EXPECT_EQ(settingsWindow->selected, 1);
    delete settingsWindow;
    QVMInterfaceFactory::shared().removeController(QStringLiteral("Settings"),
                                                   QStringLiteral("QVMSettingsWindowController"));
}

// setPair runs before openPopover so the popover starts with German to French; offline, the engine
// must be asked for that pair as one string, from and to joined by a dash.
TEST_F(PopoverTest, OfflineTranslatesAnyInstalledPairLoadedFirst) {
    setPair(QStringLiteral("de_DE"), QStringLiteral("fr_FR"));
    openPopover();
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    popover->originalTextView()->setPlainText(QStringLiteral("Guten Tag"));
    popover->translateCurrentText();
    ASSERT_EQ(offline->completions.size(), 1);
    EXPECT_EQ(offline->pairs, QStringList{QStringLiteral("de_DE-fr_FR")});
    // Completing with a default error counts as success: the text must reach the panel and produce
    // exactly one history record.
    offline->completions.at(0)(QStringLiteral("Bonjour"), platform::Error());
    EXPECT_EQ(popover->translateTextView()->toPlainText(), QStringLiteral("Bonjour"));
    const QList<QVTranslationRealm> stored = history();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).translatedText(), QStringLiteral("Bonjour"));
    // The engine gives no transliteration, so none is stored.
    EXPECT_TRUE(stored.at(0).transliterationOriginalText().isEmpty());
    EXPECT_TRUE(stored.at(0).transliterationTranslatedText().isEmpty());
}

// Each row types three keys into the source. A request is made only when the delay fires, and it
// carries all three keys; closing the window first must cancel it.
TEST_F(PopoverTest, TypingTranslatesOnceWhenTheDelayEndsAndNeverAfterTheWindowCloses) {
    struct Case {
        const char *name;
        bool closeWithinDelay;
        int requests;
    } cases[] = {
        {"window closed within the delay", true, 0},
        {"three keys then the delay", false, 1},
    };
    openPopover();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        online->calls.clear();
        // The window is shown again on each row because the first row dismisses it; the short spin
        // lets the show take effect before typing.
        QVMStatusItem::sharedInstance().showStatusItemWindow();
        qvtest::spin(10);
        popover->originalTextView()->clear();
        for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            typeInPopover(key);
            // After every key the timer is active at 400 ms and there is still no request, so each
            // key restarts the wait instead of translating.
            EXPECT_EQ(popover->typingTimer()->interval(), 400);
            EXPECT_TRUE(popover->typingTimer()->isActive());
            EXPECT_TRUE(online->calls.isEmpty());
        }
        // Dismissing before the delay fires must drop the pending translation, so the fired delay
        // yields no request in this row.
        if (c.closeWithinDelay)
            QVMStatusItem::sharedInstance().dismissStatusItemWindow();
        fireTypingDelay();
        ASSERT_EQ(online->calls.size(), c.requests);
        if (c.requests) {
            EXPECT_EQ(online->calls.at(0).text, QStringLiteral("abc"));
        }
    }
}

// With an empty source, Return empties only the popover's result. With text, it sends at once and
// keeps the earlier result until a reply arrives. In both cases the main window's panels, seeded
// before the loop, stay as they were.
TEST_F(PopoverTest, ReturnTranslatesNowOrEmptiesOnlyThePopoverResult) {
    struct Case {
        QString source;
        int requests;
        QString result;
    } cases[] = {
        {QString(), 0, QString()},
        {QStringLiteral("Hello"), 1, QStringLiteral("earlier")},
    };
    openPopover();
    general->fromTranslateTextView()->setPlainText(QStringLiteral("kept in the main window"));
    general->toTranslateTextView()->setPlainText(QStringLiteral("its result"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        online->calls.clear();
        popover->originalTextView()->setPlainText(c.source);
        popover->translateTextView()->setPlainText(QStringLiteral("earlier"));
        // Return must not insert a newline, which is why the source text is compared unchanged
        // below.
        press(popover->originalTextView(), Qt::Key_Return);
        EXPECT_EQ(online->calls.size(), c.requests);
        // Whatever the source, Return leaves no pending typing delay behind.
        EXPECT_FALSE(popover->typingTimer()->isActive());
        EXPECT_EQ(popover->originalTextView()->toPlainText(), c.source);
        EXPECT_EQ(popover->translateTextView()->toPlainText(), c.result);
        EXPECT_EQ(general->toTranslateTextView()->toPlainText(), QStringLiteral("its result"));
    }
}

// The rows pin the mapping: text up to 30 gives the 30 minimum, 30.5 gives 36, 100 gives 106, 299
// gives 305, and 300 or more gives 300.
TEST_F(PopoverTest, PanelHeightFollowsTheTextBetweenItsLimits) {
    const struct {
        float text;
        int panel;
    } cases[] = {{0, 30}, {10, 30}, {30, 30}, {30.5f, 36}, {100, 106}, {299, 305}, {300, 300}, {5000, 300}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QVMGenaralPopoverViewController::panelHeightForTextHeight(c.text), c.panel);
    }
    openPopover();
    TextViewWithPlaceHolder *source = popover->originalTextView();
    // chrome is what the text view adds around the panel height: the document margin at top and
    // bottom plus the frame on both sides, so a panel height p shows as p plus chrome.
    const int chrome = int(2 * source->document()->documentMargin()) + 2 * source->frameWidth();
    // A paste taller than the limit is measured only as far as the limit; a shorter one whole.
    const QString paragraphs = QStringLiteral("one paragraph\n").repeated(5000);
    const struct {
        const char *name;
        QString text;
        int panel; // 0: what the whole laid-out text gives
    } texts[] = {
        {"one run", QString(10000, QLatin1Char('w')), 300},
        {"many paragraphs", paragraphs, 300},
        {"many empty paragraphs", QString(10000, QLatin1Char('\n')), 300},
        {"a few paragraphs", QStringLiteral("one\n\nthree\nfour"), 0},
        {"one line", QStringLiteral("one"), 30},
        {"nothing", QString(), 30},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.name);
        source->setPlainText(t.text);
        // A fixed expectation is compared directly. The zero row instead measures the laid-out
        // document minus its margins and feeds that height through the same mapping.
        if (t.panel) {
            EXPECT_EQ(source->height(), t.panel + chrome);
            continue;
        }
        QTextDocument *document = source->document();
        const float whole =
            float(document->documentLayout()->documentSize().height() - 2 * document->documentMargin());
        // The check against 60 makes sure this row exercises the range above the 30 floor rather
        // than retesting the minimum.
        EXPECT_GT(whole, 60) << "more than one line";
        EXPECT_EQ(source->height(),
                  QVMGenaralPopoverViewController::panelHeightForTextHeight(whole) + chrome);
    }
}

// Two clicks take the pin through both states. The first shows the filled image, pins the window
// configuration and logs Pine on; the second reverses each and logs Pine off, each event once
// under the Agent category.
TEST_F(PopoverTest, PinTwiceTogglesImageWindowAndEvents) {
    openPopover();
    const QStringList images{QStringLiteral("PinFilled"), QStringLiteral("Pin")};
    const QStringList actions{QStringLiteral("Pine on"), QStringLiteral("Pine off")};
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        popover->holdButton()->click();
        EXPECT_EQ(QVMGenaralPopoverViewController::imageName(popover->holdButton()), images.at(press));
        EXPECT_EQ(QVMStatusItem::sharedInstance().windowConfiguration().isPinned(), press == 0);
        ASSERT_EQ(analytics->withAction(actions.at(press)).size(), 1);
        EXPECT_EQ(analytics->withAction(actions.at(press)).at(0).category, QStringLiteral("Agent"));
    }
}

// Two requests are answered out of order, second first. The older reply arriving last must not
// overwrite the panel, yet both go to history, which is compared sorted because its order is not
// fixed here.
TEST_F(PopoverTest, OnlyTheNewestReplyTouchesThePanelsButEveryReplyIsStored) {
    openPopover();
    popover->translateWithText(QStringLiteral("first"));
    popover->translateWithText(QStringLiteral("second"));
    ASSERT_EQ(online->calls.size(), 2);
    answer(1, QStringLiteral("zweite"), nowId());
    answer(0, QStringLiteral("erste"), nowId());
    EXPECT_EQ(popover->translateTextView()->toPlainText(), QStringLiteral("zweite"));
    // The main window keeps its own (empty) panels.
    EXPECT_TRUE(general->toTranslateTextView()->toPlainText().isEmpty());
    QStringList stored;
    for (const QVTranslationRealm &record : history())
        stored.append(record.translatedText());
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("erste"), QStringLiteral("zweite")}));
}

// With the source set to automatic detection, history must store a real language: the one the
// reply names, else the installed detector's answer, else the automatic placeholder itself. A
// two-letter code is stored as a full locale, de as de_DE and fr as fr_FR.
TEST_F(PopoverTest, AnAutomaticSourceIsStoredAsTheLanguageItTurnedOutToBe) {
    struct Case {
        const char *name;
        QString replyDetected;
        std::optional<QString> detectorAnswer; // none: no detector
        QString storedFrom;
    } cases[] = {
        {"detection fails too", QString(), QString(), QStringLiteral("auto-detection")},
        {"reply names it", QStringLiteral("de"), std::nullopt, QStringLiteral("de_DE")},
        {"backend asked", QString(), QStringLiteral("fr"), QStringLiteral("fr_FR")},
    };
    setPair(QStringLiteral("auto-detection"), QStringLiteral("en_GB"));
    openPopover();
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        // The detector is replaced on each row, and a default-constructed one means none is
        // installed; the asked list shows an installed detector is called once per translation.
        popover->setLanguageDetector(
            c.detectorAnswer ? QVMGenaralPopoverViewController::LanguageDetector(
                                   [&, answerCode = *c.detectorAnswer](
                                       const QString &text, std::function<void(const QString &)> done) {
                                       asked.append(text);
                                       done(answerCode);
                                   })
                             : QVMGenaralPopoverViewController::LanguageDetector());
        // Each row translates distinct text so the history lookup below finds that row's record;
        // the reply id is offset by the row index so every reply differs.
        const QString text = QStringLiteral("text %1").arg(index);
        popover->translateWithText(text);
        online->calls.last().success(
            uitest::FakeOnline::reply(text, QStringLiteral("done"), nowId() + index, c.replyDetected));
        ++index;
        EXPECT_EQ(asked.size(), c.detectorAnswer ? 1 : 0);
        QString from;
        // If several records share the text the last match wins; a missing record leaves from
        // empty and fails the comparison.
        for (const QVTranslationRealm &record : history())
            if (record.originalText() == text)
                from = record.languageFrom().localeIdentifier();
        EXPECT_EQ(from, c.storedFrom);
    }
}

// Speaking the result turns the button to stop. When speech ends on its own, the play state and
// the volume-high image return, one Completed Pronunciation event carries the target language, and
// a further click speaks again.
TEST_F(PopoverTest, SpeechThatEndsByItselfLeavesTheButtonReadyToSpeak) {
    openPopover();
    popover->translateTextView()->setPlainText(QStringLiteral("Hallo"));
    popover->toSpeakButton()->click();
    EXPECT_TRUE(popover->isPlayTo());
    EXPECT_EQ(QVMGenaralPopoverViewController::imageName(popover->toSpeakButton()), QStringLiteral("stop"));
    speech->finish();
    EXPECT_FALSE(popover->isPlayTo());
    EXPECT_EQ(QVMGenaralPopoverViewController::imageName(popover->toSpeakButton()),
              QStringLiteral("volume-high"));
    ASSERT_EQ(analytics->withAction(QStringLiteral("Completed Pronunciation")).size(), 1);
    EXPECT_EQ(analytics->withAction(QStringLiteral("Completed Pronunciation"))
                  .at(0)
                  .params.value(QStringLiteral("panel_language_to")),
              QStringLiteral("de_DE"));
    popover->toSpeakButton()->click();
    EXPECT_TRUE(popover->isPlayTo());
    // Two spoken entries prove the second click started new speech instead of being taken as a
    // stop.
    EXPECT_EQ(speech->spoken.size(), 2);
}

// The window is activated and the source focused so the Tab event is handled as a real focus
// change, not sent to an inactive widget.
TEST_F(PopoverTest, TabMovesTheFocusInsteadOfTyping) {
    openPopover();
    QWidget *window = QVMStatusItem::sharedInstance().statusItemWindow();
    window->activateWindow();
    popover->originalTextView()->setFocus();
    qvtest::spin(10);
    popover->originalTextView()->setPlainText(QStringLiteral("Hi"));
    // The event carries a tab character as its text, so a view that inserted typed text would
    // change Hi.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(popover->originalTextView(), &tab);
    EXPECT_EQ(popover->originalTextView()->toPlainText(), QStringLiteral("Hi"));
    EXPECT_NE(QApplication::focusWidget(), popover->originalTextView());
}

// Three states of the main window are set, and each must survive both typing in the popover and a
// completed popover translation unchanged.
TEST_F(PopoverTest, AFinishedTranslationNeverReachesTheMainWindowsPanels) {
    struct Case {
        const char *name;
        QString mainSource, mainResult; // the main window's own pair
    } cases[] = {
        {"main window holds untranslated text", QStringLiteral("my own draft"), QString()},
        {"main window empty", QString(), QString()},
        {"main window holds its own translation", QStringLiteral("The old tree"),
         QStringLiteral("Der alte Baum")},
    };
    openPopover();
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        general->setTextAndTranslation(c.mainSource, c.mainResult);
        typeInPopover(QStringLiteral("x"));
        EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), c.mainSource);
        popover->translateWithText(QStringLiteral("Good morning"));
        // The newest call is answered, with an id offset by the row so no two replies share one.
        answer(int(online->calls.size()) - 1, QStringLiteral("Guten Morgen"), nowId() + index++);
        EXPECT_EQ(popover->translateTextView()->toPlainText(), QStringLiteral("Guten Morgen"));
        EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), c.mainSource);
        EXPECT_EQ(general->toTranslateTextView()->toPlainText(), c.mainResult);
    }
}

// Without a hook the popover says file translation is unavailable. With one, an unsupported
// extension gets its reason and opens nothing, several files open only the first with a notice,
// and one picture opens with an empty message line. The space and hash in a path check it is
// passed on verbatim.
TEST_F(PopoverTest, DroppedFilesGoToTheMainWindowOrSayWhyNot) {
    struct Case {
        const char *name;
        bool hook;
        QStringList paths;
        QString line;
        QStringList opened;
    } cases[] = {
        {"unsupported type", true, {"/tmp/a.exe"}, "This file type cannot be translated", {}},
        {"no file translation yet", false, {"/tmp/a.pdf"}, "File translation is not available yet", {}},
        {"several files",
         true,
         {"/tmp/a b#1.pdf", "/tmp/c.png"},
         "Only the first file is translated",
         {"/tmp/a b#1.pdf"}},
        {"one picture", true, {"/tmp/c.png"}, QString(), {"/tmp/c.png"}},
    };
    openPopover();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList opened;
        // The hook is replaced on each row and appends to that row's local list; an empty
        // std::function stands for no file translation.
        QVMInterfaceHooks::shared().openStatusItemDroppedFiles =
            c.hook ? [&](QVMGeneralViewController *, const QStringList &paths) { opened += paths; }
                   : std::function<void(QVMGeneralViewController *, const QStringList &)>();
        popover->openDroppedFiles(c.paths);
        EXPECT_EQ(popover->messageText(), c.line);
        EXPECT_EQ(opened, c.opened);
    }
}

// Whitespace-only text must count as empty just as a null string does.
TEST_F(PopoverTest, EmptyTextFromAShortcutIsNotSent) {
    openPopover();
    for (const QString &text : {QString(), QStringLiteral("  \n")}) {
        popover->translateWithText(text);
        EXPECT_TRUE(online->calls.isEmpty());
    }
}

// Every visible control in the tab chain needs a nonempty accessible name and tooltip; hidden
// controls and those without Tab focus are skipped. The language buttons' names begin with a fixed
// prefix, the target's followed by the current target, German.
TEST_F(PopoverTest, EveryControlIsNamedAndReachableByTab) {
    openPopover();
    const QList<QWidget *> controls = popover->view()->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(popover->view()))
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->accessibleName().isEmpty());
        EXPECT_FALSE(control->toolTip().isEmpty());
    }
    EXPECT_TRUE(popover->fromButton()->accessibleName().startsWith(QStringLiteral("Source language: ")));
    EXPECT_TRUE(popover->toButton()->accessibleName().startsWith(QStringLiteral("Target language: German")));
}

// Text handed over by a shortcut or the Services entry goes the road typed text goes.
TEST_F(PopoverTest, HandedOverTextTakesTheRoadTypedTextTakes) {
    // Four rows cross the entry path with reachability. Either way the text lands in the source
    // view, and it goes to exactly one online call with network or to the offline engine alone
    // without it.
    struct Case {
        const char *name;
        bool handedOver;
        bool online;
    } cases[] = {
        {"handed over without network", true, false},
        {"typed without network", false, false},
        {"handed over with network", true, true},
        {"typed with network", false, true},
    };
    openPopover();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        online->calls.clear();
        offline->texts.clear();
        platform::NetworkStatus::shared().setOverride(c.online ? platform::NetworkStatus::ReachableViaOther
                                                               : platform::NetworkStatus::NotReachable);
        if (c.handedOver) {
            popover->translateWithText(QStringLiteral("Good morning"));
        } else {
            popover->originalTextView()->setPlainText(QStringLiteral("Good morning"));
            // Typed text goes through the typing delay, fired here instead of waited for.
            fireTypingDelay();
        }
        EXPECT_EQ(popover->originalTextView()->toPlainText(), QStringLiteral("Good morning"));
        EXPECT_EQ(online->calls.size(), c.online ? 1 : 0);
        EXPECT_EQ(offline->texts, c.online ? QStringList() : QStringList{QStringLiteral("Good morning")});
    }
}

// The window grows as a message or a long text appears; wherever it was placed, it stays on the screen.
TEST_F(PopoverTest, TheWindowStaysOnTheScreenWhenItsContentGrows) {
    // Each row grows the window in its own way. Stopping the typing timer after the paste keeps it
    // from also starting a translation.
    struct Case {
        const char *name;
        std::function<void(QVMGenaralPopoverViewController *)> grow;
    } cases[] = {
        {"a message line",
         [](QVMGenaralPopoverViewController *p) {
             p->showMessage(QStringLiteral("A server could not be found with the specified hostname, so "
                                           "nothing was translated; try again when the network is back."));
         }},
        {"a long pasted text",
         [](QVMGenaralPopoverViewController *p) {
             p->originalTextView()->setPlainText(
                 QString(3000, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")));
             p->typingTimer()->stop();
         }},
    };
    openPopover();
    QWidget *window = QVMStatusItem::sharedInstance().statusItemWindow();
    // availableGeometry leaves out areas the desktop reserves, such as a taskbar, so containment
    // checks the space the window may really use.
    const QRect available = window->screen()->availableGeometry();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the short layout: no message, an empty source and no pending delay,
        // then a spin lets the layout settle before the window is placed.
        popover->hideMessage();
        popover->originalTextView()->clear();
        popover->typingTimer()->stop();
        qvtest::spin(20);
        // Where a tray at the bottom puts it: just above the screen's bottom edge.
        window->move(window->x(), available.bottom() - window->height() - QVMStatusItem::kScreenMargin);
        const int before = window->height();
        c.grow(popover);
        qvtest::spin(20);
        // The ASSERT that the window grew comes first; otherwise the containment check would prove
        // nothing.
        ASSERT_GT(window->height(), before);
        // frameGeometry includes the window frame, so the whole decorated window must fit.
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->frameGeometry().y() << "+" << window->height() << " in " << available.height();
    }
}

// The tooltip must equal both the localized string for its key and the English text, and it
// doubles as the accessible name. A click hides the status window and shows the main window.
TEST_F(PopoverTest, TheTopRightButtonSaysItOpensTheMainWindowAndDoesSo) {
    openPopover();
    // The main window is hidden first so that its visibility after the click can only come from
    // the button.
    QWidget *main = general->view()->window();
    main->hide();
    QToolButton *button = popover->settingsButton();
    EXPECT_EQ(button->toolTip(),
              QVLocalizedString(QString::fromLatin1(QVMGenaralPopoverViewController::kMainWindowToolTipKey)));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Open the main window"));
    EXPECT_EQ(button->accessibleName(), button->toolTip());
    button->click();
    EXPECT_FALSE(QVMStatusItem::sharedInstance().isStatusItemWindowVisible());
    EXPECT_TRUE(main->isVisible());
}

// Either speaker says why it cannot speak, as the main window's Listen does; a click while
// something speaks stops it, and that is no failure.
TEST_F(PopoverTest, ASpeakerThatCannotSpeakSaysWhy) {
    // The expected text is looked up by the controller's key, and it must not be empty, or rows
    // expecting no message could not be told apart from rows expecting it.
    const QString noVoice =
        QVLocalizedString(QString::fromLatin1(QVMGenaralPopoverViewController::kNoVoiceOutputKey));
    ASSERT_FALSE(noVoice.isEmpty());
    struct Case {
        const char *name;
        bool output;
        std::function<void(QToolButton *)> after;
        bool says;
        int spoken;
    };
    // No output fails without speaking; an early end after speaking is a failure too; a second
    // click stops speech with no message; a full run ends quietly. In every row both play flags
    // end false and the button shows volume-high.
    const QList<Case> cases = {
        {"no voice output", false, [](QToolButton *) {}, true, 0},
        {"the speech ends early", true, [this](QToolButton *) { speech->finish(false); }, true, 1},
        {"stopped by a second click", true, [](QToolButton *button) { button->click(); }, false, 1},
        {"spoken to its end", true, [this](QToolButton *) { speech->finish(true); }, false, 1},
    };
    openPopover();
    popover->originalTextView()->setPlainText(QStringLiteral("Hello"));
    popover->translateTextView()->setPlainText(QStringLiteral("Hallo"));
    // Both speakers run the same rows; hiding the message first makes each row see only its own.
    for (QToolButton *button : {popover->fromSpeakButton(), popover->toSpeakButton()}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(button->objectName().toStdString() + ": " + c.name);
            popover->hideMessage();
            speech->output = c.output;
            speech->spoken.clear();
            button->click();
            // after runs once the click has started speech, to finish it or click again.
            c.after(button);
            EXPECT_EQ(popover->messageText(), c.says ? noVoice : QString());
            EXPECT_EQ(speech->spoken.size(), c.spoken);
            EXPECT_FALSE(popover->isPlayFrom() || popover->isPlayTo());
            EXPECT_EQ(QVMGenaralPopoverViewController::imageName(button), QStringLiteral("volume-high"));
        }
    }
}

// Texts and the panels' hints read in both schemes and after a live switch; the hints follow
// the palette even after the language buttons set them again.
TEST_F(PopoverTest, EveryTextAndHintReadsInBothSchemesAndAfterALiveSwitch) {
    openPopover();
    popover->updateLanguageButtons(); // the hints are set again each time the window shows
    // The message is shown with the second argument true while the empty source shows its
    // placeholder, so both the message line and the hint are on screen when the palettes are
    // checked.
    popover->showMessage(QStringLiteral("The server did not answer."), true);
    ASSERT_TRUE(popover->originalTextView()->isShowingPlaceholder());
    uitest::expectEveryControlNamed(popover->view());
    uitest::expectReadableInBothPalettes(popover->view());
}

// Many tray menus show no tooltips: the file item that cannot act says why in its text, in a few
// words that keep the menu narrow, and in full in its tooltip.
TEST_F(PopoverTest, OfflineTheTrayMenusFileItemSaysWhyItIsOff) {
    // The tray is reported available so the status item builds its menu; the scope guard restores
    // the default check however the test ends, including an early ASSERT return.
    QVMStatusItem::setTrayAvailabilityCheck([] { return true; });
    const auto noTray = qScopeGuard([] { QVMStatusItem::setTrayAvailabilityCheck({}); });
    // A no-op onOpenFile hook is installed so choosing the file item opens nothing during the
    // test.
    QVMInterfaceHooks::shared().onOpenFile = [](QVMGeneralViewController *) {};
    installTrayPopover();
    openWindow();
    // The menu may appear only after events are processed, so the test waits for it before using
    // it.
    ASSERT_TRUE(qvtest::waitUntil([] { return QVMStatusItem::sharedInstance().menu() != nullptr; }));
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    // updateFileButton runs after the offline override so the item reflects the network state, and
    // aboutToShow is emitted by hand to run what the menu does before it shows, without showing
    // it.
    general->updateFileButton();
    emit QVMStatusItem::sharedInstance().menu()->aboutToShow();
    const QAction *file = QVMStatusItem::sharedInstance().menu()->findChild<QAction *>("translateFile");
    EXPECT_EQ(file->text(), "Translate a file: " + QVLocalizedString("_loc_reason_offline_brief"));
    EXPECT_EQ(file->toolTip(), "Translate a file: " + QVLocalizedString("_loc_reason_offline_documents"));
}
