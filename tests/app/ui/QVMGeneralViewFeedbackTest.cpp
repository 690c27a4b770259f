// The main window never ends a click in silence: disabled controls say why,
// failures are said, and what the user is offered reads in both schemes.
#include "GeneralViewTestSupport.h"
#include "WindowChecks.h"

#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVAuthService.h"
#include "services/QVAuthRequestManager.h"
#include "services/graphics/QVMImage.h"
#include "ui/controls/PaddingTextView.h"
#include "ui/controls/QVMSegmentedControl.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/style/QVMColor.h"
#include "ui/window/QVMFirstFrame.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QStatusBar>
#include <QToolButton>

using namespace uitest;

namespace {

// Fixture over GeneralViewTest that adds two helpers, note() and loc(), and resets the
// process-wide link opener and auth token after each test.
class GeneralViewFeedbackTest : public GeneralViewTest {
protected:
    // Tests below replace the link opener and set or clear the auth token, and both are global.
    // They are reset here, before the base teardown, so the next test starts without a fake opener
    // or a leftover sign-in.
    void TearDown() override {
        QVMLinkOpener::setOpener({});
        QVAuthService::clearAuthToken();
        GeneralViewTest::TearDown();
    }
    // Reads the status bar of the main window that holds the general view. If that window is not a
    // QMainWindow, it returns an empty string, so a comparison with a failure text fails instead
    // of crashing.
    QString note() const {
        auto *main = qobject_cast<QMainWindow *>(general->view()->window());
        return main ? main->statusBar()->currentMessage() : QString();
    }
    // Builds expected texts from localization keys, so the assertions compare against looked-up
    // strings rather than hard-coded wording.
    static QString loc(const char *key) { return QVLocalizedString(QString::fromLatin1(key)); }
};

} // namespace

// The cases run in table order and their arrange steps add up. An entry with an empty arrange
// checks a control in the state left by the entry above it. For example, only the first "empty
// panels" entry clears the panels, and the six entries after it rely on that.
TEST_F(GeneralViewFeedbackTest, EveryDisabledControlSaysWhy) {
    // Every window is installed: what keeps a control off is the state, not a missing part.
    QVMInterfaceHooks &hooks = QVMInterfaceHooks::shared();
    // Each interface hook gets a no-op body, so a disabled control can only be explained by the
    // state being arranged.
    hooks.onFavorite = hooks.onOpenFile = hooks.onOpenTranslateWebPages = [](QVMGeneralViewController *) {};
    hooks.onShare = [](QVMGeneralViewController *, QAbstractButton *) {};
    openWindow();
    // The expected tooltip combines the control's own accessible name with the localized reason
    // for the given key.
    const auto because = [](QWidget *control, const char *reasonKey) {
        return QVMControlAvailability::disabledToolTip(control->accessibleName(), loc(reasonKey));
    };
    // A state label for the trace, a step that changes the state, a getter for the control to
    // check, and the reason key expected in its tooltip.
    struct Case {
        const char *state;
        std::function<void()> arrange;
        std::function<QWidget *()> control;
        const char *reason;
    } cases[] = {
        {"empty panels", [this] { general->setTextAndTranslation({}, {}); },
         [this] { return general->fromSpeakerButton(); }, "_loc_reason_no_text_to_speak"},
        {"empty panels", [] {}, [this] { return general->toSpeakerButton(); },
         "_loc_reason_no_text_to_speak"},
        {"empty panels", [] {}, [this] { return general->favoriteButton(); }, "_loc_reason_no_translation"},
        {"empty panels", [] {}, [this] { return general->toPasteboardButton(); },
         "_loc_reason_no_translation"},
        {"empty panels", [] {}, [this] { return general->shareButton(); }, "_loc_reason_no_translation"},
        {"empty panels", [] {}, [this] { return general->clearButton(); }, "_loc_reason_panels_empty"},
        {"empty panels", [] {}, [this] { return general->partOfSpeechFromButton(); }, "_loc_reason_no_text"},
        // Arabic has no voice and no parts of speech here.
        {"a language without voice",
         [this] {
             // After the pair and the texts change, the speaker and part-of-speech refresh methods
             // are called directly, so the buttons reflect the Arabic source before the next
             // entries read them.
             setPair(QStringLiteral("ar_AE"), QStringLiteral("de_DE"));
             general->setTextAndTranslation(QStringLiteral("marhaban"), QStringLiteral("Hallo"));
             general->checkSpeakerButtonsState();
             general->updatePartsOfSpeechButtonsState();
         },
         [this] { return general->fromSpeakerButton(); }, "_loc_reason_no_voice"},
        {"a language without voice", [] {}, [this] { return general->partOfSpeechFromButton(); },
         "_loc_reason_no_parts_of_speech"},
        {"the pair reads no documents", [] {}, [this] { return general->fileButton(); },
         "_loc_reason_no_documents"},
        {"the pair reads no web pages", [] {}, [this] { return general->webPageButton(); },
         "_loc_reason_no_web_pages"},
        {"signed out", [] { QVAuthService::clearAuthToken(); },
         [this] { return static_cast<QWidget *>(window->syncBookmarksButton()); }, "_loc_reason_signed_out"},
        {"no more-apps address", [] {}, [this] { return static_cast<QWidget *>(window->moreAppsButton()); },
         "_loc_reason_more_apps_no_address"},
        {"a more-apps address that is no web address",
         [this] {
             // Stores a file: address as the more-apps URL. The expected reason is the same one
             // used when no address is set, so an address that is not a web address counts as
             // none.
             write([](platform::Transaction &tx) {
                 QVRemoteSettings remote = QVRemoteSettings::createWithDefaults(tx);
                 remote.setMoreAppsURL(tx, "file:///etc/passwd");
                 QVSettingsService::defaultSettings().setRemoteSettings(tx, remote);
             });
             // Availability is refreshed explicitly after the settings write, before the button is
             // read.
             window->availability()->refresh();
         },
         [this] { return static_cast<QWidget *>(window->moreAppsButton()); },
         "_loc_reason_more_apps_no_address"},
    };
    // The loop applies each arrange step in order, then fetches the control only after the event
    // loop has been spun.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + " / " + c.reason);
        c.arrange();
        qvtest::spin(2);
        QWidget *control = c.control();
        EXPECT_FALSE(control->isEnabled());
        // Both sides are compared as std::string, so a failure prints the two tooltips in readable
        // form.
        EXPECT_EQ(control->toolTip().toStdString(), because(control, c.reason).toStdString());
    }
    // Enabled again, a control has its own tooltip back.
    general->setTextAndTranslation(QStringLiteral("Hello"), QStringLiteral("Hallo"));
    // Entering text makes the copy button available again. Its tooltip must then equal its bare
    // accessible name, with no reason appended.
    EXPECT_TRUE(general->toPasteboardButton()->isEnabled());
    EXPECT_EQ(general->toPasteboardButton()->toolTip(), general->toPasteboardButton()->accessibleName());
}

// Each of the four clipboard contents is tried with two kinds of window, one opened at launch and
// one opened later. That gives eight windows, each deleted before the next one is opened.
TEST_F(GeneralViewFeedbackTest, PasteButtonFollowsWhatTheClipboardHoldsFromTheStart) {
    const struct {
        const char *what;
        std::function<QMimeData *()> content;
        bool enabled;
    } cases[] = {
        {"nothing", [] { return new QMimeData; }, false},
        {"a picture only",
         [] {
             auto *data = new QMimeData;
             data->setImageData(QImage(4, 4, QImage::Format_RGB32));
             return data;
         },
         false},
        {"text",
         [] {
             auto *data = new QMimeData;
             data->setText(QStringLiteral("Hello"));
             return data;
         },
         true},
        {"rich text",
         [] {
             auto *data = new QMimeData;
             data->setHtml(QStringLiteral("<b>Hello</b>"));
             return data;
         },
         true},
    };
    for (const auto &c : cases)
        for (bool launching : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(launching ? "at launch, once the first frame is drawn" : "a window made later");
            // QClipboard takes ownership of the QMimeData it is given, which is why each case
            // builds a fresh object through its content() factory.
            QGuiApplication::clipboard()->setMimeData(c.content());
            qvtest::spin(2);
            // A window made after the clipboard changed: nothing tells it but its own look at load.
            if (launching)
                QVMFirstFrame::expect();
            openWindow();
            // In the launching run, the window is opened between expect() and drawn(). The paste
            // button is checked only after the first frame is reported as drawn.
            if (launching)
                QVMFirstFrame::drawn();
            // A picture alone leaves the button off, the same as an empty clipboard. Plain text
            // and HTML both turn it on.
            EXPECT_EQ(general->pasteButton()->isEnabled(), c.enabled);
            if (!c.enabled) {
                EXPECT_EQ(general->pasteButton()->toolTip(),
                          QVMControlAvailability::disabledToolTip(general->pasteButton()->accessibleName(),
                                                                  loc("_loc_reason_clipboard_empty")));
            }
            // The window is deleted and the pointer nulled, so the next iteration's openWindow
            // starts from a clean window instead of reusing this one.
            delete window;
            window = nullptr;
        }
}

// Every ending must leave the listen button unchecked. A failure note is expected only when
// nothing could be heard, either because there was no output at all or because speech finished
// unsuccessfully.
TEST_F(GeneralViewFeedbackTest, ListenIsReleasedAndAFailureIsSaid) {
    const QString failure = loc("_loc_speech_no_output");
    const struct {
        const char *what;
        bool output;
        std::function<void(FakeSpeech &, QToolButton *)> end;
        bool said;
    } cases[] = {
        {"no sound device", false, [](FakeSpeech &, QToolButton *) {}, true},
        {"speech ends early", true, [](FakeSpeech &speech, QToolButton *) { speech.finish(false); }, true},
        {"spoken to its end", true, [](FakeSpeech &speech, QToolButton *) { speech.finish(true); }, false},
        {"stopped by a second click", true, [](FakeSpeech &, QToolButton *button) { button->click(); },
         false},
    };
    // One window and one text pair serve all cases. Each case starts from a cleared status bar and
    // an empty record of spoken text.
    openWindow();
    general->setTextAndTranslation(QStringLiteral("Hello"), QStringLiteral("Hallo"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the message here keeps a failure note from an earlier case from satisfying, or
        // spoiling, the check at the end of this one.
        qobject_cast<QMainWindow *>(general->view()->window())->statusBar()->clearMessage();
        // With output false, nothing is expected to be spoken. That is asserted right after the
        // click, before the case's ending runs.
        speech->output = c.output;
        speech->spoken.clear();
        QToolButton *button = general->toSpeakerButton();
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_EQ(speech->spoken.isEmpty(), !c.output);
        // The ending either finishes the fake speech (true means spoken to the end, false means
        // cut short) or clicks the same button again to stop it.
        c.end(*speech, button);
        EXPECT_FALSE(button->isChecked());
        // The current note is streamed on failure to show what was actually said.
        EXPECT_EQ(note() == failure, c.said) << note().toStdString();
    }
}

// When source and target are both de_DE, no request is sent at all. When auto-detection finds the
// target language, a request is sent but nothing is stored. In both of those cases, the status
// note must name German.
TEST_F(GeneralViewFeedbackTest, OneLanguageOnBothSidesIsNeitherTranslatedNorStored) {
    openWindow();
    const struct {
        const char *from, *to, *detected;
        int calls;
        bool stored;
    } cases[] = {
        {"de_DE", "de_DE", "de", 0, false},
        {"auto-detection", "de_DE", "de", 1, false}, // detected as the target language
        {"auto-detection", "de_DE", "en", 1, true},
        {"en_GB", "de_DE", "en", 1, true},
    };
    // The index is appended to the typed text so that no two cases type the same sentence.
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " > " + c.to + " detected " + c.detected);
        setPair(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        // The calls and history entries counted here are baselines. The state carries over between
        // cases, so the expectations are differences from these counts.
        const qsizetype calls = online->calls.size(), records = history().size();
        advance(5000);
        type(QStringLiteral("Guten Morgen ") + QString::number(index++));
        general->translateOperation();
        // ASSERT ends the case early, so a missing request never reaches answer() with a stale
        // index.
        ASSERT_EQ(online->calls.size() - calls, c.calls);
        // Only a case that sent a request gets a reply. The reply goes to the newest call and
        // carries the case's detected language code.
        if (c.calls)
            answer(int(online->calls.size()) - 1, QStringLiteral("Good morning"), nowId(),
                   QString::fromLatin1(c.detected));
        EXPECT_EQ(history().size() - records, c.stored ? 1 : 0);
        if (!c.stored) {
            EXPECT_TRUE(note().contains(QStringLiteral("German"))) << note().toStdString();
        }
    }
}

// The fake opener records every URL it is asked to open and returns whatever the captured 'opens'
// flag holds at that moment.
TEST_F(GeneralViewFeedbackTest, AnAddressNothingOpensIsOfferedToCopy) {
    QList<QUrl> asked;
    bool opens = false;
    QVMLinkOpener::setOpener([&](const QUrl &url) {
        asked << url;
        return opens;
    });
    const struct {
        const char *url;
        const char *toCopy;
        bool opens;
        const char *messageKey; // null: nothing said
        const char *copied;
    } cases[] = {
        {"https://example.org/privacy", "", false, "_loc_link_no_browser", "https://example.org/privacy"},
        {"mailto:?body=https%3A%2F%2Fexample.org%2F", "", false, "_loc_link_no_mail", "https://example.org/"},
        {"mailto:help@example.org", "", false, "_loc_link_no_mail", "help@example.org"},
        {"mailto:?body=Hallo", "Hallo Welt", false, "_loc_link_no_mail", "Hallo Welt"},
        {"https://example.org/terms", "", true, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        alerts->shown.clear();
        // The alert is set to answer with its first button, which is Copy, so the offered text
        // should end up on the clipboard.
        alerts->answers = {QVMAlertPresenter::kFirstButtonReturn}; // Copy
        QGuiApplication::clipboard()->clear();
        opens = c.opens;
        const QUrl url = QUrl::fromEncoded(QByteArray(c.url));
        EXPECT_EQ(QVMLinkOpener::open(url, QString::fromUtf8(c.toCopy)), c.opens);
        // The opener is consulted for every address, including addresses that end up offered for
        // copying.
        EXPECT_EQ(asked.last(), url);
        if (!c.messageKey) {
            EXPECT_TRUE(alerts->shown.isEmpty());
            continue;
        }
        ASSERT_EQ(alerts->shown.size(), 1);
        // The message starts with the localized explanation and ends with the text that was
        // copied. The clipboard must then hold exactly that text.
        EXPECT_TRUE(alerts->shown.first().message.startsWith(loc(c.messageKey)));
        EXPECT_TRUE(alerts->shown.first().message.endsWith(QString::fromUtf8(c.copied)));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.copied));
    }
}

// Signed out, then signed in, then signed out again. The third case shows that the button turns
// off again after a sign-out, not only that it starts off.
TEST_F(GeneralViewFeedbackTest, SynchronisingBookmarksNeedsAnAccount) {
    openWindow();
    const struct {
        bool signedIn;
        bool enabled;
    } cases[] = {{false, false}, {true, true}, {false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signedIn);
        if (c.signedIn)
            QVAuthService::setAuthToken(QStringLiteral("token"));
        else
            QVAuthService::clearAuthToken();
        // The user-changed notification is posted by hand after the token changes, and the button
        // is read straight afterwards.
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(QVAuthRequestManager::kUserDidChangedNotification));
        QToolButton *button = window->syncBookmarksButton();
        EXPECT_EQ(button->isEnabled(), c.enabled);
        // The tooltip equals the plain localized label only while the button is enabled. When
        // disabled, it carries a reason instead.
        EXPECT_EQ(button->toolTip() == loc("_loc_toolbar_sync_bookmarks"), c.enabled);
    }
}

TEST_F(GeneralViewFeedbackTest, PartsOfSpeechPictureIsDrawnInTheTextColourOfEachScheme) {
    // The picture must exist first. Otherwise the pixel checks below would fail for the wrong
    // reason.
    ASSERT_FALSE(
        QVMImage::imageNamed(QString::fromLatin1(QVMGeneralViewController::kPartOfSpeechImage)).isNull());
    openWindow();
    general->setTextAndTranslation(QStringLiteral("The dog runs"), QStringLiteral("Der Hund rennt"));
    for (const auto scheme : {QVMStyleService::ColorScheme::Dark, QVMStyleService::ColorScheme::Light}) {
        SCOPED_TRACE(int(scheme));
        QVMStyleService::shared().setDesktopColorScheme(scheme);
        qvtest::spin(10);
        QComboBox *popUp = general->partOfSpeechFromButton();
        ASSERT_TRUE(popUp->isEnabled());
        const QImage shot = popUp->grab().toImage();
        // The pop-up shows the picture, not its selected title as a plain pop-up would.
        QComboBox plain;
        plain.addItems({popUp->currentText()});
        plain.resize(popUp->size());
        plain.setPalette(popUp->palette());
        plain.setFont(popUp->font());
        plain.setEnabled(popUp->isEnabled());
        EXPECT_NE(plain.grab().toImage(), shot);
        // A pixel counts as inked when its contrast ratio to the palette's button text colour is
        // below 1.2. More than 20 such pixels means the picture is drawn in that scheme's text
        // colour.
        const QColor ink = popUp->palette().color(QPalette::ButtonText);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QVMColor::contrastRatio(shot.pixelColor(x, y), ink) < 1.2)
                    ++inked;
        EXPECT_GT(inked, 20);
    }
    // The scheme is reset to no preference, so later tests do not inherit the last scheme set
    // here.
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::NoPreference);
}

TEST_F(GeneralViewFeedbackTest, MarksColouredWordsAndTogglesReadInBothSchemesAndAfterALiveSwitch) {
    openWindow();
    // Two English variants make the pair, so the part-of-speech colouring is applied to English
    // text on both sides.
    addLanguage("en_US", "English (US)", "en", {});
    setPair(QStringLiteral("en_GB"), QStringLiteral("en_US"));
    defaults().setBool(true, QString::fromLatin1(QVMGeneralViewController::kHighlightTranslatedSentences));
    advance(5000);
    type(QStringLiteral("The dog runs. It reads a book."));
    general->translateOperation();
    // The reply goes to call 0, the only request sent in this test.
    answer(0, QStringLiteral("A dog runs. It reads a book."), nowId());
    ASSERT_TRUE(rendered());
    // After the index is changed, the handler is called directly, and rendering is awaited again
    // before any marking.
    general->partOfSpeechToButton()->setCurrentIndex(3);
    general->onPartOfSpeechTo();
    ASSERT_TRUE(rendered());
    // A mark is made before the loop, so the first scheme switch happens while a mark already
    // exists.
    general->highlightTextViewsWithTag(1);
    // A mark made in light, then the scheme switched live, and the other way round.
    for (const auto first : {QVMStyleService::ColorScheme::Light, QVMStyleService::ColorScheme::Dark}) {
        SCOPED_TRACE(int(first));
        QVMStyleService::shared().setDesktopColorScheme(first);
        qvtest::spin(10);
        // The mark is made again after each switch. The test then requires the target view to have
        // extra selections and the whole window to read well in both palettes.
        general->highlightTextViewsWithTag(1);
        ASSERT_FALSE(general->toTranslateTextView()->extraSelections().isEmpty());
        expectReadableInBothPalettes(window->window());
    }
}
