/*
 * Drives the general translation view end to end through the GeneralViewTest fixture. Each test
 * opens the window, types or pastes text and calls translateOperation, then answers the recorded
 * online calls or offline completions. It then checks the panels, history records, analytics
 * events and alerts. The online, offline, alerts and analytics fakes keep what they record, so
 * table-driven tests clear them between cases. The injected clock is moved with advance, often by
 * 5000 ms, so the two-second spacing of online requests never defers a case's request. Controllers
 * registered with QVMInterfaceFactory are removed before each test returns.
 */
#include "GeneralViewTestSupport.h"

#include "ui/foundation/QVMInterfaceFactory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>

using namespace uitest;

namespace {

// Empty subclass gives these tests their own suite name and keeps GeneralViewTest's set-up and
// tear-down.
class GeneralViewFlowTest : public GeneralViewTest {};

} // namespace

TEST_F(GeneralViewFlowTest, ReturnTranslatesOnlyFromTheSourcePanelWhenTheSettingIsOn) {
    // Each case pairs the Enter setting and the panel that receives Return with the expected
    // outcome; only the {true, true} case sends one online call.
    struct Case {
        bool setting;
        bool sourcePanel;
        bool translates;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}, {false, false, false}};
    openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "setting " << c.setting << " source " << c.sourcePanel);
        defaults().setBool(c.setting,
                           QString::fromLatin1(QVMGeneralViewController::kTranslateByEnterSetting));
        // Clearing calls and advancing 5000 ms starts each case with no recorded call, outside the
        // request spacing left by the previous case's translation.
        online->calls.clear();
        advance(5000);
        PaddingTextView *panel =
            c.sourcePanel ? general->fromTranslateTextView() : general->toTranslateTextView();
        panel->setPlainText(QStringLiteral("Hello"));
        // The cursor goes to the end, so a Return that does not translate appends the line break
        // after "Hello" instead of splitting the word.
        panel->moveCursor(QTextCursor::End);
        press(panel, Qt::Key_Return);
        EXPECT_EQ(online->calls.size(), c.translates ? 1 : 0);
        // Return that translates inserts no line break; any other Return does.
        EXPECT_EQ(panel->toPlainText(), c.translates ? QStringLiteral("Hello") : QStringLiteral("Hello\n"));
    }
    // Typing alone never translates.
    advance(5000);
    // The clock was advanced first, so an absent call here comes from typing not translating, not
    // from a deferred request.
    online->calls.clear();
    general->fromTranslateTextView()->insertPlainText(QStringLiteral(" world"));
    EXPECT_TRUE(online->calls.isEmpty());
}

TEST_F(GeneralViewFlowTest, PastingIntoTheSourcePanelOrWithThePasteButtonTranslates) {
    openWindow();
    QGuiApplication::clipboard()->setText(QStringLiteral("Good morning"));
    general->fromTranslateTextView()->paste();
    // The panel paste is waited for, not checked at once, because its request may reach the online
    // fake only after the event loop runs.
    ASSERT_TRUE(qvtest::waitUntil([&] { return online->calls.size() == 1; }));
    EXPECT_EQ(online->calls.at(0).text, QStringLiteral("Good morning"));
    // en_GB to de_DE is the pair the window opens with; later tests assume the same starting pair.
    EXPECT_EQ(online->calls.at(0).from, QStringLiteral("en_GB"));
    EXPECT_EQ(online->calls.at(0).to, QStringLiteral("de_DE"));

    // A paste into the result panel translates nothing.
    advance(5000);
    general->toTranslateTextView()->paste();
    // Spinning the loop gives any late paste handling time to send a request before the count is
    // checked again.
    qvtest::spin(20);
    EXPECT_EQ(online->calls.size(), 1);

    // The paste button puts a short text over a longer one.
    advance(5000);
    type(QStringLiteral("A much longer text than the clipboard holds"));
    QGuiApplication::clipboard()->setText(QStringLiteral("Short"));
    // The button is enabled by hand, so the click works however the view last set its state.
    general->pasteButton()->setEnabled(true);
    general->pasteButton()->click();
    EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), QStringLiteral("Short"));
    // Unlike the panel paste, the button's translation is checked at once, without waiting.
    ASSERT_EQ(online->calls.size(), 2);
    EXPECT_EQ(online->calls.at(1).text, QStringLiteral("Short"));
}

TEST_F(GeneralViewFlowTest, OnlineRequestsKeepTwoSecondsApartAndTheTextTypedMeanwhileIsSent) {
    openWindow();
    type(QStringLiteral("one"));
    general->translateOperation();
    ASSERT_EQ(online->calls.size(), 1);

    // At 1500 ms after the first request the two-second window is still open, so this translation
    // is held as deferred instead of sent.
    advance(1500);
    type(QStringLiteral("two"));
    general->translateOperation();
    EXPECT_EQ(online->calls.size(), 1);
    EXPECT_TRUE(general->hasDeferredTranslation());
    // Text typed after the deferral replaces what will be sent: the deferred request goes out with
    // the panel's text when the window ends.
    type(QStringLiteral("two three"));
    // The window has not ended on the injected clock, so nothing goes out yet.
    qvtest::spin(600);
    EXPECT_EQ(online->calls.size(), 1);

    // 1500 + 500 = 2000 ms since the first request, so the window ends and the deferred "two
    // three" goes out.
    advance(500);
    ASSERT_TRUE(qvtest::waitUntil([&] { return online->calls.size() == 2; }));
    EXPECT_EQ(online->calls.at(1).text, QStringLiteral("two three"));

    // 2.0 s after the last request passes at once.
    advance(2000);
    type(QStringLiteral("four"));
    general->translateOperation();
    // With 2000 ms gone since the last request, the third translation is sent at once and nothing
    // stays deferred.
    EXPECT_EQ(online->calls.size(), 3);
    EXPECT_FALSE(general->hasDeferredTranslation());
}

TEST_F(GeneralViewFlowTest, ASlowReplyNeverOverwritesANewerResultButStaysInTheHistory) {
    openWindow();
    type(QStringLiteral("first"));
    general->translateOperation();
    // 3000 ms between the two requests lets the second go out at once, so both are outstanding
    // together.
    advance(3000);
    type(QStringLiteral("second"));
    general->translateOperation();
    ASSERT_EQ(online->calls.size(), 2);
    EXPECT_TRUE(general->isTranslating());

    // The newer request (call 1, id 100) is answered first; the view stops translating even though
    // call 0 is still open.
    answer(1, QStringLiteral("zweite"), 100);
    EXPECT_FALSE(general->isTranslating());
    // The older reply (id 99) arrives after the newer one; it is stored but must leave the panel,
    // translateObject and translatedText showing "zweite".
    answer(0, QStringLiteral("erste"), 99);
    ASSERT_TRUE(rendered());
    EXPECT_EQ(resultText(), QStringLiteral("zweite"));
    EXPECT_EQ(general->translateObject().translatedText(), QStringLiteral("zweite"));
    EXPECT_EQ(general->translatedText(), QStringLiteral("zweite"));
    QStringList stored;
    for (const QVTranslationRealm &record : history())
        stored << record.translatedText();
    // Both replies are stored, and history lists "erste" before "zweite" even though "zweite"
    // arrived first.
    EXPECT_EQ(stored, QStringList({"erste", "zweite"}));
    // Only the shown result is reported as a translation.
    EXPECT_EQ(analytics->withAction(QStringLiteral("Translate")).size(), 1);
}

TEST_F(GeneralViewFlowTest, AFailedTranslationTellsTheUserUnlessItWasCancelledOrSuperseded) {
    // Cases cover both engines: -999 is treated as a cancellation, and clear() before the failure
    // supersedes the request; only the other two cases alert.
    struct Case {
        const char *name;
        bool offline;
        qint64 code;
        bool superseded;
        int alerts;
    } cases[] = {
        {"online server error", false, 500, false, 1},
        {"online cancelled", false, -999, false, 0},
        {"online superseded", false, 500, true, 0},
        {"offline engine error", true, 2041, false, 1},
        {"offline cancelled by a pair change", true, -999, false, 0},
    };
    openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        analytics->events.clear();
        online->calls.clear();
        offline->completions.clear();
        // The network override picks the engine: NotReachable sends the text to the offline fake,
        // ReachableViaOther to the online one.
        platform::NetworkStatus::shared().setOverride(c.offline ? platform::NetworkStatus::NotReachable
                                                                : platform::NetworkStatus::ReachableViaOther);
        advance(5000);
        type(QStringLiteral("Hello"));
        general->translateOperation();
        const platform::Error error(QStringLiteral("test"), c.code, QStringLiteral("The engine broke"));
        // Clearing the view while the request is open makes the later failure belong to a
        // superseded translation.
        if (c.superseded)
            general->clear();
        if (c.offline) {
            ASSERT_EQ(offline->completions.size(), 1);
            offline->completions.at(0)(QString(), error);
            // Offline failures are logged under "logic error" with the message as the event name;
            // online ones under "Translate Error" with the message in the "error" parameter.
            ASSERT_EQ(analytics->withAction(QStringLiteral("logic error")).size(), 1);
            EXPECT_EQ(analytics->withAction(QStringLiteral("logic error")).at(0).name,
                      QStringLiteral("The engine broke"));
        } else {
            ASSERT_EQ(online->calls.size(), 1);
            online->calls.at(0).failure(error);
            ASSERT_EQ(analytics->withAction(QStringLiteral("Translate Error")).size(), 1);
            EXPECT_EQ(analytics->withAction(QStringLiteral("Translate Error")).at(0).params.value("error"),
                      QStringLiteral("The engine broke"));
        }
        EXPECT_FALSE(general->isTranslating());
        ASSERT_EQ(alerts->shown.size(), c.alerts);
        if (c.alerts) {
            EXPECT_EQ(alerts->shown.at(0).message, QStringLiteral("The engine broke"));
        }
        // No failing case, alerted or not, leaves a history record.
        EXPECT_TRUE(history().isEmpty());
    }
}

TEST_F(GeneralViewFlowTest, AnOnlineReplyBecomesOneHistoryRecordWithThePairItWasAskedFor) {
    openWindow();
    type(QStringLiteral("Good night"));
    general->translateOperation();
    // The pair changes while the reply is on its way; the record keeps the pair that was sent.
    setPair(QStringLiteral("fr_FR"), QStringLiteral("ar_AE"));
    // The 700 ms advance before the reply shows that createdDate is taken when the reply is
    // stored: it equals now, which already includes the 700 ms.
    advance(700);
    answer(0, QStringLiteral("Gute Nacht"), 42);
    QList<QVTranslationRealm> records = history();
    ASSERT_EQ(records.size(), 1);
    const QVTranslationRealm record = records.at(0);
    EXPECT_EQ(record.idTranslation().value_or(0), 42);
    EXPECT_EQ(record.originalText(), QStringLiteral("Good night"));
    EXPECT_EQ(record.translatedText(), QStringLiteral("Gute Nacht"));
    EXPECT_EQ(record.languageFrom().localeIdentifier(), QStringLiteral("en_GB"));
    EXPECT_EQ(record.languageTo().localeIdentifier(), QStringLiteral("de_DE"));
    // An online reply is stored with translation type 1; the offline test below expects the same
    // type.
    EXPECT_EQ(record.translationType().value_or(0), 1);
    EXPECT_DOUBLE_EQ(record.createdDate().value_or(0),
                     QVBaseTranslateModel::timeIntervalSinceReferenceDate(now));
    EXPECT_EQ(general->translationCompany(), QStringLiteral("engine-a"));
    EXPECT_EQ(general->translateObject(), record);
    ASSERT_EQ(analytics->withAction(QStringLiteral("Translate")).size(), 1);
    EXPECT_EQ(analytics->withAction(QStringLiteral("Translate")).at(0).params,
              QVariantMap({{"original_text", "Good night"},
                           {"translated_text", "Gute Nacht"},
                           {"language_from", "en_GB"},
                           {"language_to", "de_DE"}}));
    // The day's translation counter rises by one for this single shown online result.
    EXPECT_EQ(QVSettingsService::defaultSettings().dayTranslationPassedCount(), 1);
}

TEST_F(GeneralViewFlowTest, TwoRepliesInOneSecondKeepTwoRecordsAndTheSameTextAgainMovesItsRecordUp) {
    openWindow();
    type(QStringLiteral("cat"));
    general->translateOperation();
    // Both replies carry id 500; the second is stored as 501, so the first record is not
    // overwritten.
    answer(0, QStringLiteral("Katze"), 500);
    advance(2500);
    type(QStringLiteral("dog"));
    general->translateOperation();
    answer(1, QStringLiteral("Hund"), 500);
    ASSERT_EQ(history().size(), 2);
    EXPECT_EQ(history().at(0).translatedText(), QStringLiteral("Katze"));
    EXPECT_EQ(history().at(1).translatedText(), QStringLiteral("Hund"));

    // The newest record, marked as a favourite, takes the same translation again.
    const QVTranslationRealm dog = history().at(1);
    write([&](platform::Transaction &tx) { dog.setIsFavorite(tx, true); });
    advance(2500);
    // The panel still holds "dog", so this request repeats the earlier text and its reply comes
    // with a new id, 900.
    general->translateOperation();
    answer(2, QStringLiteral("Hund"), 900);
    ASSERT_EQ(history().size(), 2);
    // The repeated translation updates the existing record instead of adding one. It keeps id 501
    // and the favourite mark, and its createdDate moves to now.
    EXPECT_EQ(history().at(1).idTranslation().value_or(0), 501);
    EXPECT_TRUE(history().at(1).isFavorite().value_or(false));
    EXPECT_DOUBLE_EQ(history().at(1).createdDate().value_or(0),
                     QVBaseTranslateModel::timeIntervalSinceReferenceDate(now));
}

TEST_F(GeneralViewFlowTest, ADetectedLanguageReplacesAutomaticDetectionWhenTheCatalogueKnowsIt) {
    struct Case {
        const char *source;
        const char *detected;
        const char *recordSource;
        const char *settingsSource;
        int detectEvents;
    } cases[] = {
        {"auto-detection", "fr", "fr_FR", "fr_FR", 1},
        {"auto-detection", "xx", "auto-detection", "auto-detection", 1},
        {"auto-detection", "", "auto-detection", "auto-detection", 1},
        {"en_GB", "fr", "en_GB", "en_GB", 0},
    };
    openWindow();
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detected);
        analytics->events.clear();
        setPair(QString::fromLatin1(c.source), QStringLiteral("de_DE"));
        advance(5000);
        // Appending the index makes each case send a different text; the ids 1000 + index differ
        // too.
        type(QStringLiteral("Bonjour ") + QString::number(index));
        general->translateOperation();
        // The fourth argument of answer is the language the reply reports as detected.
        answer(index, QStringLiteral("Guten Tag"), 1000 + index, QString::fromLatin1(c.detected));
        ++index;
        const QVTranslationRealm record = general->translateObject();
        EXPECT_EQ(record.languageFrom().localeIdentifier(), QString::fromLatin1(c.recordSource));
        EXPECT_EQ(QVSettingsService::languageFrom(), QString::fromLatin1(c.settingsSource));
        if (QString::fromLatin1(c.recordSource) == QLatin1String("fr_FR")) {
            // The toolbar shows the detected language instead of automatic detection.
            EXPECT_EQ(window->fromLanguageButton()->text(), QStringLiteral("French (France) \u25BE"));
        }
        EXPECT_EQ(analytics->withAction(QStringLiteral("Detect Language")).size(), c.detectEvents);
    }
}

TEST_F(GeneralViewFlowTest, OfflineTranslationIsSavedAsTypeOneWithoutATransliteration) {
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    openWindow();
    type(QStringLiteral("Hello"));
    general->translateOperation();
    type(QStringLiteral("Hello again"));
    general->translateOperation();
    EXPECT_TRUE(online->calls.isEmpty());
    // Offline there is no request spacing: both texts reach the offline engine with no clock
    // advance between them.
    ASSERT_EQ(offline->texts, QStringList({"Hello", "Hello again"}));
    // An empty error completes the offline request as a success.
    offline->completions.at(0)(QStringLiteral("Hallo"), {});
    offline->completions.at(1)(QStringLiteral("Hallo nochmal"), {});
    ASSERT_TRUE(rendered());

    // Both in the same second, under two identifiers.
    const QList<QVTranslationRealm> records = history();
    ASSERT_EQ(records.size(), 2);
    // Two records stored in the same second get nowId() and nowId() + 1.
    EXPECT_EQ(records.at(0).idTranslation().value_or(0), nowId());
    EXPECT_EQ(records.at(1).idTranslation().value_or(0), nowId() + 1);
    const QVTranslationRealm &last = records.at(1);
    EXPECT_EQ(last.translationType().value_or(0), 1);
    EXPECT_EQ(last.originalText(), QStringLiteral("Hello again"));
    EXPECT_EQ(last.translatedText(), QStringLiteral("Hallo nochmal"));
    EXPECT_TRUE(last.transliterationTranslatedText().isEmpty());
    EXPECT_EQ(last.languageFrom().localeIdentifier(), QStringLiteral("en_GB"));
    EXPECT_EQ(last.languageTo().localeIdentifier(), QStringLiteral("de_DE"));

    // With the transliteration setting on, the result is shown once.
    defaults().setBool(true, QString::fromLatin1(QVMGeneralViewController::kTransliterationSetting));
    // Redrawing with the transliteration setting on, while the record has no transliteration, must
    // still show the result text once.
    general->updateTranslateViewTo();
    EXPECT_EQ(resultText(), QStringLiteral("Hallo nochmal"));
    const QList<Event> offlineEvents = analytics->withAction(QStringLiteral("en_GB-de_DE"));
    ASSERT_EQ(offlineEvents.size(), 2);
    EXPECT_EQ(offlineEvents.at(1).category, QStringLiteral("translate"));
    EXPECT_EQ(offlineEvents.at(1).name, QStringLiteral("text offline"));
    // 11.0 equals the length of "Hello again", the second offline text.
    EXPECT_EQ(offlineEvents.at(1).value.value_or(0), 11.0);
}

TEST_F(GeneralViewFlowTest, AMissingPackageAlertOffersTheOfflinePackagesTab) {
    struct Case {
        // With code -204 the alert has two buttons, and the first asks the settings window for tab
        // 1; the second button opens nothing. Code -202 gives a single button and no settings
        // window.
        qint64 code;
        int answer;
        int buttons;
        qint64 tabAsked;
    } cases[] = {
        {-204, QVMAlertPresenter::kFirstButtonReturn, 2, 1},
        {-204, QVMAlertPresenter::kSecondButtonReturn, 2, -1},
        {-202, QVMAlertPresenter::kFirstButtonReturn, 1, -1},
    };
    // A QPointer reads null once the window is deleted, so a case that opens no window reports -1.
    QPointer<RecordingSettingsWindow> settingsWindow;
    QVMInterfaceFactory::shared().registerController(
        QStringLiteral("Settings"), QStringLiteral("QVMSettingsWindowController"), [&](QObject *parent) {
            settingsWindow = new RecordingSettingsWindow(parent);
            return settingsWindow.data();
        });
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        alerts->shown.clear();
        // The alert fake returns this queued answer as the button the user pressed.
        alerts->answers = {c.answer};
        offline->packageError = platform::Error(QStringLiteral("com.translator"), c.code,
                                                QStringLiteral("The German package is not downloaded yet."));
        type(QStringLiteral("Hello"));
        general->translateOperation();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown.at(0).message, QStringLiteral("The German package is not downloaded yet."));
        EXPECT_EQ(alerts->shown.at(0).buttons.size(), c.buttons);
        EXPECT_EQ(settingsWindow ? settingsWindow->selected : -1, c.tabAsked);
        // The failed package check stops the request before any text reaches the offline engine.
        EXPECT_TRUE(offline->texts.isEmpty());
        // Deleting the window, or a null pointer when none opened, starts the next case without
        // one.
        delete settingsWindow;
        qvtest::spin(20);
    }
    QVMInterfaceFactory::shared().removeController(QStringLiteral("Settings"),
                                                   QStringLiteral("QVMSettingsWindowController"));
}

// A source refused offline leaves no translation of the old pair under the new names.
TEST_F(GeneralViewFlowTest, ARefusedSourceLeavesNoTranslationOfTheOldPairShown) {
    openWindow();
    type(QStringLiteral("Good morning"));
    general->translateOperation();
    answer(0, QStringLiteral("Guten Morgen"), nowId());
    ASSERT_TRUE(rendered());
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    // The package error makes the offline check refuse the new French source.
    offline->packageError = platform::Error("com.translator", 2040, "No French");
    setPair(QStringLiteral("fr_FR"), QStringLiteral("de_DE"));
    // Telling the window the language changed runs the check: one alert, and the German result of
    // the old pair is cleared.
    window->languageDidUpdate(nullptr);
    EXPECT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(resultText(), QString());
}

TEST_F(GeneralViewFlowTest, AHistoryItemShowsItsPairAndTextsWithoutARequest) {
    openWindow();
    QVTranslationRealm stored;
    // The save is asserted to return false, which here means success; the callback hands back the
    // stored record. The true argument makes the record a favourite, as the checked favourite
    // button below shows.
    ASSERT_FALSE(QVDataManager::sharedInstance().saveTranslationWithIdTranslation(
        7, 1, language("fr_FR"), language("en_GB"), true, QStringLiteral("Merci"),
        QStringLiteral("Thank you"), {}, {}, 10.0,
        [&](const QVTranslationRealm &record) { stored = record; }));
    // Posting the history notification with the record as "object" selects it, as the history
    // panel would.
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(QVMGeneralViewController::kActionHistoryNotification),
        {{QStringLiteral("object"), QVariant::fromValue(static_cast<const platform::Object &>(stored))}});
    ASSERT_TRUE(rendered());
    EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), QStringLiteral("Merci"));
    EXPECT_EQ(resultText(), QStringLiteral("Thank you"));
    EXPECT_EQ(QVSettingsService::languageFrom(), QStringLiteral("fr_FR"));
    EXPECT_EQ(QVSettingsService::languageTo(), QStringLiteral("en_GB"));
    EXPECT_TRUE(window->fromLanguageButton()->text().startsWith(QStringLiteral("French ")));
    EXPECT_TRUE(general->favoriteButton()->isChecked());
    // Showing a stored item sends no request and adds no record.
    EXPECT_TRUE(online->calls.isEmpty());
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(analytics->withAction(QStringLiteral("History panel - Element Selected")).size(), 1);
}

TEST_F(GeneralViewFlowTest, TextFromTheServicesProviderTranslatesOnlyForTheMainView) {
    openWindow();
    // Kind 0 puts the text in the source panel and translates it at once.
    general->updateBufferFromService(QStringLiteral("From another application"), 0);
    ASSERT_EQ(online->calls.size(), 1);
    EXPECT_EQ(general->fromTranslateTextView()->toPlainText(), QStringLiteral("From another application"));

    QStringList popover;
    QVMInterfaceHooks::shared().showAgentForText = [&](const QString &text) { popover << text; };
    // The clock moves past the request spacing, so the missing calls below come from the kinds,
    // not from throttling.
    advance(5000);
    // Kind 1 hands the text to the showAgentForText hook instead of translating it; an
    // unrecognised kind such as 7 is ignored.
    general->updateBufferFromService(QStringLiteral("For the popover"), 1);
    general->updateBufferFromService(QStringLiteral("Unknown kind"), 7);
    EXPECT_EQ(online->calls.size(), 1);
    EXPECT_EQ(popover, QStringList({"For the popover"}));
}

TEST_F(GeneralViewFlowTest, TheRegistrationOfferIntervalCountsTheDaysTranslations) {
    struct Case {
        // The offer is due when the interval is nonzero and the day's count is a multiple of it: 5
        // and 10 with interval 5. Interval 0 is never due.
        qint64 count;
        qint64 interval;
        bool due;
    } cases[] = {{0, 0, false}, {5, 0, false}, {4, 5, false}, {5, 5, true}, {7, 5, false}, {10, 5, true}};
    openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " every " << c.interval);
        // changeSettings returns false when the write succeeds.
        ASSERT_FALSE(
            QVSettingsService::changeSettings([&](platform::Transaction &tx, const QVTranslateSettings &s) {
                s.setDayTranslationPassedCount(tx, c.count);
            }));
        EXPECT_EQ(general->checkIntervalWithValue(c.interval), c.due);
    }
}

TEST_F(GeneralViewFlowTest, ParametersNameEachMissingValueNull) {
    openWindow();
    const QVariantMap empty = general->parameters();
    // With nothing translated, all four parameters hold the string "null".
    EXPECT_EQ(empty.size(), 4);
    for (const QVariant &value : empty)
        EXPECT_EQ(value.toString(), QStringLiteral("null"));
    type(QStringLiteral("Hi"));
    general->translateOperation();
    // A reply with an empty translation reports translated_text as "null", while the other values
    // are filled.
    answer(0, QString(), 77);
    const QVariantMap shown = general->parameters();
    EXPECT_EQ(shown.value("original_text"), QStringLiteral("Hi"));
    EXPECT_EQ(shown.value("translated_text"), QStringLiteral("null"));
    EXPECT_EQ(shown.value("language_to"), QStringLiteral("de_DE"));
}

namespace {

// Rating prompt fake that counts logged events and prompts. deferred stays true only while every
// logEvent call asks to defer.
class CountingRatingPrompt : public QVMRatingPrompt {
public:
    void logEvent(bool deferPrompt) override {
        ++count;
        deferred = deferred && deferPrompt;
    }
    quint64 eventCount() const override { return count; }
    void setEventCount(quint64 value) override { count = value; }
    void promptIfAllCriteriaMet() override { ++prompts; }
    quint64 count = 0;
    int prompts = 0;
    bool deferred = true;
};

// Bare view controller the factory can create, so the test can hold the offer and read its
// registrationAction property.
class RecordingOffer : public QVMBaseVC {
    Q_OBJECT
public:
    using QVMBaseVC::QVMBaseVC;
};

} // namespace

TEST_F(GeneralViewFlowTest, PromptsAfterAnOnlineTranslationFollowTheRemoteSettings) {
    // Remote settings ask for a rating after 2 events, turn on the cross-promotion popup and set
    // the registration offer interval to 2.
    write([](platform::Transaction &tx) {
        QVRemoteSettings remote = QVRemoteSettings::createWithDefaults(tx);
        remote.setUseRatingMessage(tx, true);
        remote.setUseRatingMessageCount(tx, 2);
        remote.setCrossPromoPopup(tx, true);
        remote.setShowRegisterOfferInterval(tx, 2);
        QVSettingsService::defaultSettings().setRemoteSettings(tx, remote);
    });
    auto rating = std::make_shared<CountingRatingPrompt>();
    int crossPromos = 0;
    QStringList resultsAtCrossPromo;
    QVMInterfaceHooks::shared().ratingPrompt = rating;
    QVMInterfaceHooks::shared().crossPromoAction = [&] {
        ++crossPromos;
        resultsAtCrossPromo << resultText();
    };
    QPointer<RecordingOffer> offer;
    QVMInterfaceFactory::shared().registerController(QStringLiteral("QVMIntro"),
                                                     QStringLiteral("QVMRegistrationOfferViewController"),
                                                     [&](QObject *parent) {
                                                         offer = new RecordingOffer(parent);
                                                         return offer.data();
                                                     });
    QPointer<RecordingSettingsWindow> settingsWindow;
    QVMInterfaceFactory::shared().registerController(
        QStringLiteral("Settings"), QStringLiteral("QVMSettingsWindowController"), [&](QObject *parent) {
            settingsWindow = new RecordingSettingsWindow(parent);
            return settingsWindow.data();
        });
    int offerActions = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(QVMGeneralViewController::kRegistrationOfferAction),
        [&](const QVariantMap &) { ++offerActions; });
    openWindow();
    for (int i = 0; i < 2; ++i) {
        advance(5000);
        type(QStringLiteral("Text ") + QString::number(i));
        general->translateOperation();
        answer(i, QStringLiteral("Text ") + QString::number(i), 100 + i);
        // The prompt is decided only once the result is on screen, never on the way to it.
        EXPECT_EQ(crossPromos, i);
        // The cross-promotion hook records the result panel's text when it fires, which shows the
        // result was already drawn.
        ASSERT_TRUE(qvtest::waitUntil([&] { return crossPromos == i + 1; }));
    }
    // The second translation reaches the rating count and the offer's interval.
    EXPECT_EQ(rating->prompts, 1);
    // The count reaches the remote value of 2, one prompt is made and the count is back at 0
    // afterwards.
    EXPECT_EQ(rating->count, 0u);
    // Every logEvent call passed true, so the prompt was always asked to be deferred.
    EXPECT_TRUE(rating->deferred);
    EXPECT_EQ(resultsAtCrossPromo, (QStringList{QStringLiteral("Text 0"), QStringLiteral("Text 1")}));
    ASSERT_TRUE(offer);
    EXPECT_TRUE(general->presentedViewControllers().contains(offer.data()));
    const QVMAction action = offer->property("registrationAction").value<QVMAction>();
    ASSERT_TRUE(bool(action));
    // Running the offer's action opens the settings window on tab 2 and posts
    // kRegistrationOfferAction once.
    action();
    ASSERT_TRUE(settingsWindow);
    EXPECT_EQ(settingsWindow->selected, 2);
    EXPECT_EQ(offerActions, 1);

    // Offline translations ask no cross-promotion and no offer.
    platform::NetworkStatus::shared().setOverride(platform::NetworkStatus::NotReachable);
    type(QStringLiteral("Offline"));
    general->translateOperation();
    offline->completions.at(0)(QStringLiteral("Offline"), {});
    qvtest::spin(10);
    EXPECT_EQ(crossPromos, 2);
    // The offline result still logs a rating event, taking the count to 1, but fires no
    // cross-promotion.
    EXPECT_EQ(rating->count, 1u);

    platform::NotificationCenter::defaultCenter().removeObserver(token);
    QVMInterfaceFactory::shared().removeController(QStringLiteral("QVMIntro"),
                                                   QStringLiteral("QVMRegistrationOfferViewController"));
    QVMInterfaceFactory::shared().removeController(QStringLiteral("Settings"),
                                                   QStringLiteral("QVMSettingsWindowController"));
}

#include "QVMGeneralViewFlowTest.moc"
