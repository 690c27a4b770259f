/*
 * Drives the general settings pane inside the settings window opened by the shared fixture. It
 * checks that each control stores its value, sends its analytics event, and explains itself when
 * it cannot act. The helpers general(), languageIndex() and choose() reach the pane on tab 0 and
 * pick an interface language the way a user would. SetUp points the application paths at the
 * fixture's temporary home, so autostart files are written under it.
 */
#include "SettingsTestSupport.h"

#include "core/settings/QVAutostartEntry.h"
#include "panes/offline/QVMActionDownloadTableCellView.h"
#include "panes/settings/GeneralSettingsViewController.h"
#include "services/graphics/QVMStyleService.h"
#include "ui/controls/ITSwitch.h"
#include "ui/style/QVMAppearance.h"
#include "ui/style/QVMColor.h"

#include <QComboBox>
#include <QFile>
#include <QSlider>
#include <QTest>

using namespace settingstest;

namespace {

class GeneralSettingsTest : public SettingsTest {
protected:
    // setRoot runs after the base SetUp, so paths resolve under the fixture's home.
    void SetUp() override {
        SettingsTest::SetUp();
        platform::AppPaths::setRoot(home.path());
    }
    // Returns null when tab 0 holds some other controller, because qobject_cast fails quietly.
    // Tests call openSettings first so the tab exists.
    GeneralSettingsViewController *general() {
        return qobject_cast<GeneralSettingsViewController *>(
            settings->contentViewController()->paneForTab(0));
    }
    // The pane's language list is in the same order as the combo box, so the position found here
    // is also the box index. Returns -1 when the code is absent.
    int languageIndex(const QString &code) {
        const QList<QVLanguageRealm> &languages = general()->languages();
        for (int i = 0; i < languages.size(); ++i)
            if (languages.at(i).languageString() == code)
                return i;
        return -1;
    }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction. The
    // test therefore emits it by hand so the pane's handler runs.
    void choose(const QString &code) {
        const int index = languageIndex(code);
        general()->languagesBox()->setCurrentIndex(index);
        emit general()->languagesBox()->activated(index);
    }
};

} // namespace

TEST_F(GeneralSettingsTest, SliderStoresEverySpeedAndReportsOnceItRests) {
    openSettings(0);
    QSlider *slider = general()->voiceSpeedSlider();
    EXPECT_EQ(slider->accessibleName(), QStringLiteral("Speech speed"));
    // The slider works in hundredths of the stored speed: 0.4 shows as 40, and a value of 70
    // stores 0.70.
    EXPECT_EQ(slider->value(), 40); // the stored 0.4
    for (int value = 45; value <= 70; value += 5) {
        SCOPED_TRACE(value);
        slider->setValue(value);
        // The speed is stored on every value change, while the analytics event waits until the
        // slider rests.
        EXPECT_FLOAT_EQ(QVSettingsService::defaultSettings().speedOfSpeech(), value / 100.0f);
    }
    const QString action = QStringLiteral("General - Change Voice Speed");
    // Right after the last setValue there is no event yet. Once one appears, the extra spin
    // confirms that six changes produced only one event, carrying the last value 70 formatted as
    // "70.0%".
    EXPECT_TRUE(events(action).isEmpty());
    ASSERT_TRUE(qvtest::waitUntil([&] { return !events(action).isEmpty(); }));
    qvtest::spin(20);
    ASSERT_EQ(events(action).size(), 1);
    EXPECT_EQ(events(action).first().params.value("voice_speed"), QStringLiteral("70.0%"));
    // The arrow keys step it.
    slider->setFocus();
    // One arrow step moves by 5, from 70 to 75, the same stride as the loop.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 75);
}

TEST_F(GeneralSettingsTest, EachSwitchStoresItsChoiceAndSendsItsEvent) {
    // The hooks replace tray visibility with a local flag, so the tray switch has something to act
    // on without a real tray.
    bool trayVisible = true;
    QVMInterfaceHooks::shared().isStatusItemVisible = [&] { return trayVisible; };
    QVMInterfaceHooks::shared().setStatusItemVisible = [&](bool visible) { trayVisible = visible; };
    openSettings(0);
    GeneralSettingsViewController *pane = general();
    // Each case pairs a switch with its analytics action, the event parameter, and a reader for
    // wherever its choice is stored. For autostart, that means both the installed entry and the
    // LoginEnabled default.
    struct Case {
        const char *name;
        ITSwitch *button;
        const char *action, *parameter;
        std::function<bool()> stored;
    } cases[] = {
        {"auto speak", pane->autoSpeakButton(), "General - Automatic Speak - Switch", "automatic_speak",
         [] { return QVSettingsService::defaultSettings().autoSpeak(); }},
        {"tray icon", pane->appMenuBarButton(), "General - Show App in Menu Bar - Switch", "menu_bar",
         [&] { return trayVisible; }},
        {"start automatically", pane->startAutomaticallyButton(), "General - Start automatically - Switch",
         "auto_start",
         [] { return QVAutostartEntry::isInstalled() && defaults().boolForKey("LoginEnabled"); }},
        {"transliteration", pane->transliterationButton(), "General - Transliteration - Switch",
         "transliteration", [] { return defaults().boolForKey("TransliterationSetting"); }},
        {"translate with return", pane->translateByEnterButton(), "General - Translate with Enter - Switch",
         "use_enter", [] { return defaults().boolForKey("TranslateByEnterSetting"); }},
        {"mark sentences", pane->highliteSentencesButton(), "General - Mark translated paragraphs - Switch",
         "translated_paragraphs", [] { return defaults().boolForKey("kHighlightTranslatedSentences"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.button->accessibleName().isEmpty());
        const bool before = c.button->isChecked();
        EXPECT_EQ(c.stored(), before);
        // Two presses flip the switch and flip it back, so the expected values start from the
        // opposite of its initial state. A switch that starts on reports "off" and then "on", and
        // each case ends in its starting state with exactly two events.
        const QStringList expectedValues = before ? QStringList{"off", "on"} : QStringList{"on", "off"};
        for (const QString &expected : expectedValues) {
            c.button->setFocus();
            QTest::keyClick(c.button, Qt::Key_Space);
            // The stored value has to follow the switch after every press, not only the last one.
            EXPECT_EQ(c.stored(), c.button->isChecked());
            ASSERT_FALSE(events(QString::fromLatin1(c.action)).isEmpty());
            EXPECT_EQ(events(QString::fromLatin1(c.action)).last().params.value(c.parameter).toString(),
                      expected);
        }
        EXPECT_EQ(events(QString::fromLatin1(c.action)).size(), 2);
    }
    // The autostart entry lands under the fixture home because the AppPaths root was moved in
    // SetUp.
    EXPECT_TRUE(QVAutostartEntry::path().startsWith(home.path()));
    // The running program (here the test binary) by its path: it is not on PATH.
    EXPECT_TRUE(QVAutostartEntry::contents().contains(
        "Exec=" + QCoreApplication::applicationFilePath().toUtf8() + " --service\n"));
}

TEST_F(GeneralSettingsTest, SwitchesThatCannotActSayWhy) {
    // No tray: the switch cannot act. An autostart folder that cannot be made: the switch goes back.
    QFile blocker(platform::AppPaths::autostart());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openSettings(0);
    ITSwitch *tray = general()->appMenuBarButton();
    // This test sets no tray hooks, so the tray switch is disabled and its tooltip says why.
    EXPECT_FALSE(tray->isEnabled());
    EXPECT_EQ(tray->toolTip(), QStringLiteral("The tray icon is not available"));
    ITSwitch *start = general()->startAutomaticallyButton();
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);
    // The failed install turns the switch back off, leaves the default false, and raises one alert
    // that names the path.
    EXPECT_FALSE(start->isChecked());
    EXPECT_FALSE(defaults().boolForKey("LoginEnabled"));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown.first().message.contains(platform::AppPaths::autostart()));
}

TEST_F(GeneralSettingsTest, LanguageChangeAsksFirstAndRebuildsOnTheNextTurn) {
    openWindow();
    // posted counts notifications. postedDuringConfirm records whether one arrived while choose()
    // was still inside the confirmation. The rebuild is expected on a later event-loop turn, so
    // that flag must stay false.
    int posted = 0;
    bool postedDuringConfirm = false;
    bool confirming = false;
    // The application delegate deletes the main window controller, the settings window's owner.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(GeneralSettingsViewController::kLanguageDidChangeNotification),
        [&](const QVariantMap &) {
            ++posted;
            postedDuringConfirm = confirming;
            // Deleting the window here mirrors the application delegate. Setting window to null
            // keeps later code from using a dangling pointer.
            delete window;
            window = nullptr;
        });
    struct Case {
        const char *name;
        const char *code;
        QList<int> answers;
        int alerts;
        const char *languageAfter;
        int posts;
        const char *germanNamed; // the catalogue's name of German afterwards
    } cases[] = {
        {"the same language", "en", {}, 0, "en", 0, "German"},
        {"another one, closed", "de", {1001}, 1, "en", 0, "German"},
        {"another one, dismissed", "de", {0}, 1, "en", 0, "German"},
        {"another one, changed", "de", {1000}, 1, "de", 1, "Deutsch"},
    };
    // The changing case has to stay last: its observer deletes the window, and any later case
    // would call showSettingsScreenWithTab through a null window.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        analytics->events.clear();
        alerts->shown.clear();
        alerts->answers = c.answers;
        window->showSettingsScreenWithTab(0);
        QPointer<QVMSettingsWindowController> opened =
            qobject_cast<QVMSettingsWindowController *>(window->settingsController());
        // The fixture's settings pointer is aimed at the controller opened just now, so general()
        // looks inside it.
        settings = opened;
        confirming = true;
        choose(QString::fromLatin1(c.code));
        confirming = false;
        EXPECT_EQ(alerts->shown.size(), c.alerts);
        // value(0) yields an empty default alert when none was shown, so the same-language case
        // compares the title with "".
        EXPECT_EQ(alerts->shown.value(0).title.toStdString(), c.alerts ? "Interface language" : "");
        EXPECT_EQ(alerts->shown.value(0).message.contains(QStringLiteral("German")), c.alerts > 0);
        // The change event is sent once per choice, even when the language is the same or the
        // change is declined.
        ASSERT_EQ(events(QStringLiteral("General - Change Language")).size(), 1);
        EXPECT_EQ(DJLocalizationSystem::shared().language(), QString::fromLatin1(c.languageAfter));
        // German's catalogue name follows the interface language: "German" while English is in
        // use, "Deutsch" after the switch.
        EXPECT_EQ(language(QStringLiteral("de_DE")).languageName(), QString::fromLatin1(c.germanNamed));
        EXPECT_EQ(defaults().stringForKey(DJLocalizationSystem::kUserDefaultAppLanguage),
                  c.posts ? QString::fromLatin1(c.code) : QString());
        if (c.posts) {
            // The settings window is hidden at once, but the notification arrives only later.
            // flushDeletes runs the deferred deletions so the QPointer to the controller clears.
            EXPECT_FALSE(opened && opened->window()->isVisible());
            ASSERT_TRUE(qvtest::waitUntil([&] { return posted == c.posts; }));
            EXPECT_FALSE(postedDuringConfirm);
            flushDeletes();
            EXPECT_TRUE(opened.isNull());
        } else {
            // The box shows the language in use again, without a second change.
            EXPECT_EQ(general()->languagesBox()->currentIndex(), languageIndex(QStringLiteral("en")));
            EXPECT_EQ(posted, 0);
        }
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// Each interface language is listed in its own name, in one order, whatever the interface
// language: a user who lands in one they cannot read finds theirs.
TEST_F(GeneralSettingsTest, InterfaceLanguagesAreListedInTheirOwnNames) {
    addLanguage("ja_JP", "Japanese", "ja", {});
    addLanguage("zh_TW", "Chinese (Traditional)", "zh-Hant", {});
    const QStringList own{QStringLiteral("Deutsch"), QStringLiteral("English"),
                          QStringLiteral("Fran\u00e7ais"), QStringLiteral("\u65e5\u672c\u8a9e")};
    // The list is checked with English and then German as the interface language, and must come
    // out the same both times.
    for (const char *interface : {"en", "de"}) {
        SCOPED_TRACE(interface);
        DJLocalizationSystem::shared().setLanguage(QString::fromLatin1(interface));
        openSettings(0);
        QComboBox *box = general()->languagesBox();
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        // Traditional Chinese in its own script, wherever the locale data sorts it.
        EXPECT_EQ(shown.filter(QStringLiteral("\u4e2d\u6587")).size(), 1) << shown.join(", ").toStdString();
        // Traditional Chinese is removed after checking that it appears exactly once, because its
        // place depends on the locale data's sorting. The remaining names must match own exactly.
        shown.removeIf([](const QString &name) { return name.contains(QStringLiteral("\u4e2d\u6587")); });
        EXPECT_EQ(shown, own);
        // The current entry is the interface language: index 0 (Deutsch) for "de", index 1
        // (English) otherwise.
        EXPECT_EQ(box->currentText(), own.at(interface == QLatin1String("de") ? 0 : 1));
    }
}

// What tells a state (a slider's or a download ring's fill and track) stands out from what is behind
// it in both schemes.
TEST_F(GeneralSettingsTest, StateIndicatorsStandOutInBothSchemes) {
    QVMAppearance::install();
    openSettings(0);
    QSlider *slider = general()->voiceSpeedSlider();
    slider->setValue(50);
    QVMActionDownloadTableCellView ring;
    ring.resize(110, 30);
    ring.setIndicatorStatus(QVMActionDownloadTableCellView::Downloading);
    ring.setProgress(0.5f);
    // A ring height of 30 less 6 gives a 24-pixel side. The sample points lie half a side right
    // and left of the centre 55 at mid-height 15: (110+24)/2 = 67 falls on the fill, and
    // (110-24)/2 = 43 on the track.
    const int side = 30 - 6; // the ring's fill runs down its right half, the track round the left
    const struct {
        QWidget *widget;
        QList<QPoint> points;
    } indicators[] = {
        {slider,
         {{slider->width() / 4, slider->height() / 2}, {slider->width() * 3 / 4, slider->height() / 2}}},
        {&ring, {{(110 + side) / 2, 15}, {(110 - side) / 2, 15}}}};
    for (const auto scheme : {QVMStyleService::ColorScheme::Light, QVMStyleService::ColorScheme::Dark}) {
        QVMStyleService::shared().setDesktopColorScheme(scheme);
        // Lets the widgets repaint in the new scheme before they are grabbed.
        qvtest::spin(20);
        for (const auto &indicator : indicators) {
            const QImage face = indicator.widget->grab().toImage();
            // Each sampled pixel is compared with the colour behind the widget rather than the
            // widget's own background.
            const QColor behind = QVMColor::backgroundBehind(indicator.widget);
            for (const QPoint &at : indicator.points) {
                const QColor shown = face.pixelColor(at);
                EXPECT_GE(QVMColor::contrastRatio(shown, behind), QVMColor::kIndicatorContrast)
                    << int(scheme) << " " << indicator.widget->metaObject()->className() << " at " << at.x()
                    << ": " << shown.name().toStdString() << " on " << behind.name().toStdString();
            }
        }
    }
    // Resetting to NoPreference keeps later tests from inheriting the dark scheme.
    QVMStyleService::shared().setDesktopColorScheme(QVMStyleService::ColorScheme::NoPreference);
}
