/*
 * Google Test cases for the general view's panel helper, run through a real window: zooming both
 * text panels, the New button, the share menu and its mail address, each panel's own menu,
 * scrolling one panel with the other, the fallback when no mail program opens, and the lifetime of
 * the helper's event filter. The fixture installs the panels into the shared interface hooks,
 * swaps the URL opener for one that records addresses, opens the window and looks up the helper
 * for its general view; TearDown puts the opener back first. The tests read their results from
 * analytics events, queued alert answers, the pasteboard and the recorded addresses. Some cases
 * call the static mailto builder directly.
 */
#include "panes/general/QVMGeneralPanels.h"

#include "app/ui/GeneralViewTestSupport.h"

#include "core/localization/QVLocalizedString.h"
#include "ui/controls/QVMSegmentedControl.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QUrlQuery>

namespace {

// Collects the texts of a menu's actions up to its first separator, so items after a separator are
// left out of every comparison; a menu with no actions gives an empty list.
QStringList titles(const QMenu *menu) {
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            break;
        out.append(action->text());
    }
    return out;
}

} // namespace

class GeneralPanelsTest : public uitest::GeneralViewTest {
protected:
    // The panels go into the shared hooks before the window opens, and forView is asked only once
    // the window and its general view exist. The opener records each address and reports success,
    // so no test starts a real program.
    void SetUp() override {
        uitest::GeneralViewTest::SetUp();
        installGeneralPanels(QVMInterfaceHooks::shared());
        QVMGeneralPanels::setUrlOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        openWindow();
        panels = QVMGeneralPanels::forView(general);
    }
    void TearDown() override {
        // The opener lambda captures this, so it is cleared before the fixture goes away.
        QVMGeneralPanels::setUrlOpener({});
        uitest::GeneralViewTest::TearDown();
    }
    // Types the source text, then sets the pair directly, so the result panel shows exactly the
    // given text.
    void showResult(const QString &text) {
        type(QStringLiteral("Hello"));
        general->setTextAndTranslation(QStringLiteral("Hello"), text);
    }

    // Looked up in SetUp; the last test deletes the window and checks the helper's end through a
    // QPointer instead of this pointer.
    QVMGeneralPanels *panels = nullptr;
    QList<QUrl> opened;
};

TEST_F(GeneralPanelsTest, FontStepsMoveBothPanelsOnePointWithinEightToSeventyTwo) {
    // Segment 0 zooms in and 1 out, one point per step. From 70, three steps give 71, 72 and then
    // nothing, so there are two events; from 9.5 the first step gives 8.5, the next would go below
    // 8, so the last two steps change nothing and report nothing.
    const struct Case {
        double start;
        int segment;
        int steps;
        double end;
        QStringList sizes; // the events' "font_size"
    } cases[] = {
        {70, 0, 3, 72, {"71", "72"}}, // stops at 72
        {9.5, 1, 3, 8.5, {"8.5"}},    // never below 8
        {15, 1, 1, 14, {"14"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        QFont font = general->fromTranslateTextView()->font();
        font.setPointSizeF(c.start);
        general->fromTranslateTextView()->setFont(font);
        // Cleared per case so the sizes collected below belong to this case only.
        analytics->events.clear();
        for (int i = 0; i < c.steps; ++i)
            window->onSegmentZoomSwitch(c.segment);
        // Both panels must end at the same size, not only the one whose font was set.
        EXPECT_DOUBLE_EQ(general->fromTranslateTextView()->font().pointSizeF(), c.end);
        EXPECT_DOUBLE_EQ(general->toTranslateTextView()->font().pointSizeF(), c.end);
        QStringList sizes;
        // Only events for the direction stepped count, in the order they were sent.
        for (const auto &event : analytics->events)
            if (event.action == (c.segment == 0 ? "Zoom Plus" : "Zoom Minus"))
                sizes.append(event.params.value("font_size").toString());
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(GeneralPanelsTest, ToolbarNewEmptiesBothPanelsAndZoomSegmentsStayUnpressed) {
    showResult(QStringLiteral("Hallo"));
    alerts->answers = {QVMAlertPresenter::kThirdButtonReturn}; // Don't Save: the pair is in no history
    window->newButton()->click();
    EXPECT_TRUE(general->fromTranslateTextView()->toPlainText().isEmpty());
    EXPECT_TRUE(resultText().isEmpty());
    EXPECT_EQ(analytics->withAction("Click New file button").size(), 1);
    // After New the zoom still works: one click on segment 0 adds one point, and the segment does
    // not stay pressed.
    const double before = general->fromTranslateTextView()->font().pointSizeF();
    window->zoomSegments()->click(0);
    EXPECT_DOUBLE_EQ(general->fromTranslateTextView()->font().pointSizeF(), before + 1);
    EXPECT_FALSE(window->zoomSegments()->isSelectedForSegment(0));
}

TEST_F(GeneralPanelsTest, ShareOffersNothingForAnEmptyResultAndEachItemReportsItsMethod) {
    // Enabled by hand so its click is recorded although nothing has been translated.
    general->shareButton()->setEnabled(true);
    general->shareButton()->click();
    // With an empty result there is no menu at all, and so no Share event, while the button's own
    // click is still counted once.
    EXPECT_EQ(panels->makeShareMenu(nullptr), nullptr);
    EXPECT_EQ(analytics->withAction("Click Share button").size(), 1);
    EXPECT_TRUE(analytics->withAction("Share").isEmpty());

    // The text holds an ampersand, a question mark and a line break, each of which must be escaped
    // inside a mail address.
    showResult(QStringLiteral("Hallo & tschüss?\nBis"));
    general->toTranslateTextView()->moveCursor(QTextCursor::End);
    general->toTranslateTextView()->insertPlainText(QStringLiteral(" bald")); // shared as the panel shows it
    std::unique_ptr<QMenu> menu(panels->makeShareMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu.get()), (QStringList{"Copy", "Send by e-mail", "Suggest a better translation…"}));
    // Triggering each item in turn: Copy fills the pasteboard, the mail item hands one address to
    // the recording opener, and the suggestion item opens the feedback dialog; each logs a Share
    // event whose method is the item's title, in menu order.
    for (QAction *action : menu->actions())
        action->trigger();
    QStringList methods;
    for (const auto &event : analytics->withAction("Share"))
        methods.append(event.params.value("method").toString());
    EXPECT_EQ(methods, titles(menu.get()));
    ASSERT_EQ(opened.size(), 1);
    // The mail body decodes back to the panel's edited text, line break included.
    EXPECT_EQ(QUrlQuery(opened.first()).queryItemValue("body", QUrl::FullyDecoded),
              "Hallo & tschüss?\nBis bald");
    EXPECT_EQ(QVMGeneralViewController::readFromPasteBoard(), QStringLiteral("Hallo & tschüss?\nBis bald"));
    ASSERT_NE(panels->feedbackDialog(), nullptr);
    EXPECT_EQ(panels->feedbackDialog()->textField()->toPlainText(),
              QStringLiteral("Hallo & tschüss?\nBis bald"));
}

TEST_F(GeneralPanelsTest, MailAddressPercentEncodesSeparatorsAndLineBreaks) {
    const struct Case {
        const char *text, *encoded;
    } cases[] = {
        {"a&b", "mailto:?body=a%26b"},
        {"why?", "mailto:?body=why%3F"},
        {"one\ntwo", "mailto:?body=one%0Atwo"},
        {"x=1#y", "mailto:?body=x%3D1%23y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // toEncoded must give these exact bytes, and the query must decode back to the input, so
        // nothing is lost or escaped twice.
        const QUrl url = QVMGeneralPanels::mailtoForText(QString::fromUtf8(c.text));
        EXPECT_EQ(url.toEncoded(), QByteArray(c.encoded));
        EXPECT_EQ(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded), QString::fromUtf8(c.text));
    }
}

TEST_F(GeneralPanelsTest, EachPanelsMenuCallsThePanelsOwnOperations) {
    const struct Case {
        bool source;
        QStringList titles;
    } cases[] = {{true, {"Speak", "Paste", "Clear"}}, {false, {"Speak", "Copy", "Favourite", "Share"}}};
    showResult(QStringLiteral("Hallo"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source ? "source" : "result");
        std::unique_ptr<QMenu> menu(panels->makePanelMenu(c.source, nullptr));
        EXPECT_EQ(titles(menu.get()), c.titles);
        // An item may be disabled only if it carries a tooltip.
        for (QAction *action : menu->actions())
            EXPECT_TRUE(action->isEnabled() || !action->toolTip().isEmpty()) << action->text().toStdString();
    }
    // Fresh menus, since those of the loop were destroyed with their unique_ptr; item 1 here is
    // Copy.
    std::unique_ptr<QMenu> result(panels->makePanelMenu(false, nullptr));
    result->actions().at(1)->trigger();
    EXPECT_EQ(analytics->withAction("Click Copy").size(), 1);
    std::unique_ptr<QMenu> source(panels->makePanelMenu(true, nullptr));
    // Item 2 of the source menu is Clear; it empties the result too, yet logs no Clear Cell event.
    source->actions().at(2)->trigger();
    EXPECT_TRUE(resultText().isEmpty());
    EXPECT_TRUE(analytics->withAction("Clear Cell (Translate from)").isEmpty())
        << "the menu clears without the button's event";
}

TEST_F(GeneralPanelsTest, ScrollingOnePanelByHandCarriesTheOtherWithRoomBelowItsEnd) {
    // A fixed size with 200 lines in the source and one word in the result makes only the source
    // overflow; the spin lets layout and scroll ranges settle.
    window->window()->resize(900, 600);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    general->fromTranslateTextView()->setPlainText(lines.join('\n'));
    general->toTranslateTextView()->setPlainText(QStringLiteral("short"));
    qvtest::spin(20);
    QScrollBar *from = general->fromTranslateTextView()->verticalScrollBar();
    // A range above 300 keeps two page steps inside it rather than at its end.
    ASSERT_GT(from->maximum(), 300);
    from->triggerAction(QAbstractSlider::SliderPageStepAdd);
    from->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Page steps through triggerAction count as scrolling by hand; the short result panel follows
    // to the same value, which it can only reach with an inset added below its text.
    EXPECT_EQ(general->toTranslateTextView()->verticalScrollBar()->value(), from->value());
    EXPECT_GT(panels->bottomInset(general->toTranslateTextView()), 0);
    // Back at the top the result follows to zero and its inset goes away.
    from->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(general->toTranslateTextView()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(panels->bottomInset(general->toTranslateTextView()), 0);
    // The clear button keeps 6 plus the scroll bar's width from the right edge.
    EXPECT_EQ(panels->clearButtonRightMargin(), 6 + from->width());
}

TEST_F(GeneralPanelsTest, SendByEmailWithoutAMailProgramOffersTheTranslationToCopy) {
    const struct {
        bool opens;
        int alertsShown;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opens);
        // Each case installs its own opener; TearDown clears it.
        QVMGeneralPanels::setUrlOpener([&](const QUrl &) { return c.opens; });
        alerts->shown.clear();
        showResult(QStringLiteral("Hallo & tschüss"));
        panels->sendByEmail();
        // A failed open shows one alert whose message ends with the translation, to be copied by
        // hand; a successful one shows none.
        ASSERT_EQ(alerts->shown.size(), c.alertsShown);
        if (c.alertsShown) {
            EXPECT_TRUE(alerts->shown.first().message.endsWith(QStringLiteral("Hallo & tschüss")));
        }
    }
}

TEST_F(GeneralPanelsTest, AMailAddressCarriesTheFirstCharactersAndSaysTheRestWasLeftOut) {
    // The most characters a mail body keeps before it is cut.
    const qsizetype limit = QVMGeneralPanels::kMailBodyCharacters;
    const QString note = QVLocalizedString(QStringLiteral("_loc_share_mail_shortened"));
    // The localized note carries a %@ placeholder; only the text before it is fixed, so that
    // prefix is what the body is searched for.
    const QString notePrefix = note.left(note.indexOf(QStringLiteral("%@")));
    // Cut cases: a megabyte, one unit over, and limit-1 units followed by one four-byte UTF-8
    // character, which QString holds as two UTF-16 units, so the text is limit+1 units and the
    // pair straddles the cut. At exactly the limit, and for a short sentence, the body must equal
    // the text.
    const struct Case {
        const char *name;
        QString text;
        bool shortened;
    } cases[] = {
        {"a megabyte", QString(1000000, QLatin1Char('a')), true},
        {"one over the limit", QString(limit + 1, QLatin1Char('b')), true},
        {"a character across the cut",
         QString(limit - 1, QLatin1Char('c')) + QString::fromUtf8("\xF0\x9F\x98\x80"), true},
        {"exactly the limit", QString(limit, QLatin1Char('d')), false},
        {"a sentence", QStringLiteral("Hallo & tschüss?"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = QVMGeneralPanels::mailtoForText(c.text);
        ASSERT_TRUE(url.isValid());
        const QString body = QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded);
        // Percent-encoded, every character may take nine bytes: far within a command line's limit.
        EXPECT_LE(url.toEncoded().size(), 9 * (limit + 300));
        if (!c.shortened) {
            EXPECT_EQ(body, c.text);
            continue;
        }
        // The kept part ends where a blank line and the note begin.
        const qsizetype kept = body.indexOf(QStringLiteral("\n\n") + notePrefix);
        ASSERT_GT(kept, 0) << "the body says it was shortened";
        EXPECT_LE(kept, limit);
        // The kept part is a prefix of the text of at most limit units, never ends on a high
        // surrogate, and the note names the full length as the current locale formats it.
        EXPECT_TRUE(c.text.startsWith(body.left(kept)));
        EXPECT_FALSE(body.at(kept - 1).isHighSurrogate()) << "half a character";
        EXPECT_TRUE(body.contains(QLocale().toString(qlonglong(c.text.size()))));
    }
}

TEST_F(GeneralPanelsTest, ALongTranslationSharedWithoutAMailProgramIsPreviewedAndCopiedWhole) {
    // With no mail program every address fails to open.
    QVMGeneralPanels::setUrlOpener([](const QUrl &) { return false; });
    const QString translation = QString(1000000, QLatin1Char('t'));
    showResult(translation);
    // The first button is Copy; answers are queued before the alert shows.
    alerts->answers = {QVMAlertPresenter::kFirstButtonReturn}; // Copy
    panels->sendByEmail();
    ASSERT_EQ(alerts->shown.size(), 1);
    // The alert previews under 1000 characters of a million, yet the pasteboard receives all of
    // them.
    EXPECT_LT(alerts->shown.first().message.size(), 1000);
    EXPECT_EQ(QVMGeneralViewController::readFromPasteBoard(), translation);
}

// The filter sits on the scroll bar and both panel boxes: it must go on following the scroll bar
// while the window lives, and take the destroy-time events of a closing window (every quit, every
// interface-language switch) without touching the half-destroyed view (the sanitizer run sees it).
TEST_F(GeneralPanelsTest, TheFilterFollowsTheScrollBarAndSurvivesTheWindowsDestruction) {
    const struct {
        const char *name;
        bool hideFirst; // the window is closed before it is destroyed
        bool longText;  // the scroll bar shows
    } cases[] = {
        {"a shown window with its scroll bar showing", false, true},
        {"a shown window without one", false, false},
        {"a closed window", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends by deleting the window, so the next one opens a new one.
        if (!window)
            openWindow();
        window->window()->resize(900, 600);
        QStringList lines;
        for (int i = 0; i < (c.longText ? 200 : 1); ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        type(lines.join('\n'));
        qvtest::spin(20);
        QScrollBar *bar = general->fromTranslateTextView()->verticalScrollBar();
        // One line leaves the scroll bar hidden and the margin at 6 alone, so the filter must
        // follow the bar as it shows or hides.
        EXPECT_EQ(bar->isVisible(), c.longText);
        EXPECT_EQ(QVMGeneralPanels::forView(general)->clearButtonRightMargin(),
                  6 + (c.longText ? bar->width() : 0));
        // The QPointer turns null when the helper is destroyed, which must happen with the window.
        QPointer<QVMGeneralPanels> guard = QVMGeneralPanels::forView(general);
        if (c.hideFirst)
            window->window()->hide();
        // general belonged to the window, so both pointers are dropped with it.
        delete window;
        window = nullptr;
        general = nullptr;
        EXPECT_TRUE(guard.isNull());
    }
}
