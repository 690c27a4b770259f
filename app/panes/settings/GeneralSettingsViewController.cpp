/*
 * Builds and runs the General settings tab: voice speed, six switches and the interface language.
 * loadView creates the widgets and the delayed analytics timer. viewDidLoad sorts the languages,
 * fills the controls through lazyUI while their signals are blocked, and only then connects the
 * handlers, so filling sends no events and writes no settings. Each handler reports to analytics
 * and applies its setting. A language change asks for confirmation, stores the code, closes the
 * settings window and posts a notification on the next turn of the main loop.
 */
#include "GeneralSettingsViewController.h"

#include "core/DevLog.h"
#include "core/localization/DJLocalizationSystem.h"
#include "core/localization/QVLanguageNames.h"
#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVAutostartEntry.h"
#include "core/settings/QVSettingsService.h"
#include "services/analytics/QVAnalyticsManager.h"
#include "services/languages/QVLanguageService.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/CustomSliderCell.h"
#include "ui/controls/ITSwitch.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMUtils.h"

#include "platform/Format.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace {

// Turns a switch state into the analytics value: true gives "on" and false gives "off".
QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

void track(const QString &action, const QVariantMap &params) {
    QVMGeneralServices::shared().analytics().trackEvent(
        QString::fromLatin1(GeneralSettingsViewController::kCategory), action, params);
}

} // namespace

GeneralSettingsViewController::GeneralSettingsViewController(QObject *parent) : QVMBaseVC(parent) {}

QWidget *GeneralSettingsViewController::loadView() {
    auto *view = new QWidget;
    auto *form = new QFormLayout(view);
    form->setContentsMargins(24, 16, 24, 16);
    form->setVerticalSpacing(12);
    form->setHorizontalSpacing(16);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The localized text serves as the label, as the accessible name and, unless the control
    // already has one, as the tooltip.
    auto addRow = [&](const char *key, QWidget *control) {
        const QString text = QVLocalizedString(QString::fromLatin1(key));
        auto *label = new QLabel(text, view);
        label->setBuddy(control);
        control->setAccessibleName(text);
        if (control->toolTip().isEmpty())
            control->setToolTip(text);
        form->addRow(label, control);
    };

    // The slider works in integer steps from 0 to kSliderMaximum. sliderSpeed divides by that
    // maximum to get a speed from 0 to 1.
    m_voiceSpeedSlider = new QSlider(Qt::Horizontal, view);
    m_voiceSpeedSlider->setRange(0, kSliderMaximum);
    m_voiceSpeedSlider->setSingleStep(5);
    m_voiceSpeedSlider->setPageStep(10);
    m_voiceSpeedSlider->setMinimumWidth(200);
    m_voiceSpeedSlider->setFocusPolicy(Qt::StrongFocus);
    CustomSliderCell::install(m_voiceSpeedSlider);
    addRow("_loc_settings_speech_speed", m_voiceSpeedSlider);

    auto makeSwitch = [&](const char *key) {
        auto *button = new ITSwitch(view);
        addRow(key, button);
        return button;
    };
    m_autoSpeakButton = makeSwitch("_loc_settings_auto_speak");
    m_appMenuBarButton = makeSwitch("_loc_settings_menu_bar");
    m_startAutomaticallyButton = makeSwitch("_loc_settings_start_automatically");
    m_transliterationButton = makeSwitch("_loc_settings_transliteration");
    m_translateByEnterButton = makeSwitch("_loc_settings_translate_by_enter");
    m_highliteSentencesButton = makeSwitch("_loc_settings_highlight_sentences");

    m_languagesBox = new QComboBox(view);
    m_languagesBox->setMinimumWidth(200);
    addRow("_loc_settings_interface_language", m_languagesBox);

    // Single-shot and restarted on every change, so a drag gives one analytics event,
    // kSpeedEventDelayMs after the last move.
    m_speedTimer = new QTimer(this);
    m_speedTimer->setSingleShot(true);
    m_speedTimer->setInterval(kSpeedEventDelayMs);
    connect(m_speedTimer, &QTimer::timeout, this, &GeneralSettingsViewController::trackVoiceSpeed);
    return view;
}

void GeneralSettingsViewController::viewDidLoad() {
    // Must be sorted before lazyUI fills the combo box, because the box's indexes are used as
    // indexes into m_languages.
    m_languages = QVLanguageService::localizedLanguagesArray();
    // In their own names, in one order whatever the interface language.
    std::stable_sort(m_languages.begin(), m_languages.end(),
                     [](const QVLanguageRealm &a, const QVLanguageRealm &b) {
                         return ownName(a).localeAwareCompare(ownName(b)) < 0;
                     });
    lazyUI();
    connect(m_voiceSpeedSlider, &QSlider::valueChanged, this,
            &GeneralSettingsViewController::onVoiceSpeedSliderValueChanged);
    connect(m_autoSpeakButton, &ITSwitch::clicked, this, &GeneralSettingsViewController::onAutoSpeek);
    connect(m_appMenuBarButton, &ITSwitch::clicked, this, &GeneralSettingsViewController::onShowAppMenuBar);
    connect(m_startAutomaticallyButton, &ITSwitch::clicked, this,
            &GeneralSettingsViewController::onStatAutomatically);
    connect(m_transliterationButton, &ITSwitch::clicked, this,
            &GeneralSettingsViewController::onShowTransliteration);
    connect(m_translateByEnterButton, &ITSwitch::clicked, this,
            &GeneralSettingsViewController::onTranslateByEnter);
    connect(m_highliteSentencesButton, &ITSwitch::clicked, this,
            &GeneralSettingsViewController::onHighlightSentences);
    connect(m_languagesBox, qOverload<int>(&QComboBox::activated), this,
            &GeneralSettingsViewController::comboBoxSelectionDidChange);
}

void GeneralSettingsViewController::viewDidAppear() {
    QVAnalyticsManager::trackViewsFromArray({QString::fromLatin1(kScreenName)});
}

void GeneralSettingsViewController::lazyUI() {
    // Runs with each control's signals blocked or before they are connected, so showing stored
    // values never triggers a handler.
    const QVTranslateSettings record = QVSettingsService::defaultSettings();
    {
        const QSignalBlocker quiet(m_voiceSpeedSlider);
        // A stored speed outside 0-1 shows at the nearest end.
        const double speed = qBound(0.0, double(record.speedOfSpeech()), 1.0);
        // Example: a stored 1.3 is clamped to 1.0 and puts the slider at kSliderMaximum. A stored
        // -0.2 puts it at 0.
        m_voiceSpeedSlider->setValue(qRound(speed * kSliderMaximum));
    }
    const QVMInterfaceHooks &hooks = QVMInterfaceHooks::shared();
    // The switch is usable only when both tray hooks are set. Otherwise it is shown off and
    // disabled, with a tooltip giving the reason.
    const bool trayAvailable = bool(hooks.isStatusItemVisible) && bool(hooks.setStatusItemVisible);
    m_appMenuBarButton->setEnabled(trayAvailable);
    m_appMenuBarButton->setChecked(trayAvailable && hooks.isStatusItemVisible());
    if (!trayAvailable)
        m_appMenuBarButton->setToolTip(QVLocalizedString(QStringLiteral("_loc_settings_tray_unavailable")));
    // These four switches read and write their defaults keys themselves. Their click handlers here
    // only report to analytics.
    m_startAutomaticallyButton->bindToDefaultsKey(QString::fromLatin1(kLoginEnabled));
    m_transliterationButton->bindToDefaultsKey(QString::fromLatin1(kTransliterationSetting));
    m_translateByEnterButton->bindToDefaultsKey(QString::fromLatin1(kTranslateByEnterSetting));
    m_highliteSentencesButton->bindToDefaultsKey(QString::fromLatin1(kHighlightTranslatedSentences));
    m_autoSpeakButton->setChecked(record.autoSpeak());

    const QSignalBlocker quiet(m_languagesBox);
    m_languagesBox->clear();
    for (const QVLanguageRealm &language : std::as_const(m_languages))
        m_languagesBox->addItem(ownName(language));
    // When neither the current language nor English is in the list, index -1 leaves the box with
    // no selection.
    m_languagesBox->setCurrentIndex(indexOfCurrentLanguage());
}

// Each language in its own name, as desktops list them: someone who lands in an interface they
// cannot read still finds theirs. Names the locale data lacks come from the catalogue.
QString GeneralSettingsViewController::ownName(const QVLanguageRealm &language) {
    // displayName(code, code) asks for the language's name in that same language. An empty answer
    // falls back to the service's title without a country.
    const QString code = language.languageString();
    const QString own = QVLanguageNames::displayName(code, code);
    return own.isEmpty() ? QVLanguageService::languageTitleWithoutCountryWithLanguage(language) : own;
}

double GeneralSettingsViewController::sliderSpeed() const {
    // Example: a slider at half of kSliderMaximum gives 0.5.
    return double(m_voiceSpeedSlider->value()) / kSliderMaximum;
}

void GeneralSettingsViewController::onVoiceSpeedSliderValueChanged() {
    // The setting is stored on every change. Only the analytics event waits for the timer.
    QVSettingsService::setSpeechSpeed(float(sliderSpeed()));
    // One event once the slider rests.
    m_speedTimer->start();
}

void GeneralSettingsViewController::trackVoiceSpeed() {
    // Formats the speed as a percentage with one decimal: 0.5 becomes "50.0%".
    track(QStringLiteral("General - Change Voice Speed"),
          {{QStringLiteral("voice_speed"), QString::asprintf("%.01f%%", sliderSpeed() * 100.0)}});
}

// Reports the switch's state after the click, because clicked fires once the state has changed.
void GeneralSettingsViewController::switchChanged(ITSwitch *button, const char *action,
                                                  const char *parameter) {
    track(QString::fromLatin1(action), {{QString::fromLatin1(parameter), onOff(button->isChecked())}});
}

void GeneralSettingsViewController::onAutoSpeek() {
    switchChanged(m_autoSpeakButton, "General - Automatic Speak - Switch", "automatic_speak");
    QVSettingsService::setAutoSpeak(m_autoSpeakButton->isChecked());
}

void GeneralSettingsViewController::onShowAppMenuBar() {
    switchChanged(m_appMenuBarButton, "General - Show App in Menu Bar - Switch", "menu_bar");
    // The hook is invoked through QVMInterfaceHooks::call. The quit policy below is set from the
    // switch state whatever the hook does.
    const bool visible = m_appMenuBarButton->isChecked();
    QVMInterfaceHooks::call(QVMInterfaceHooks::shared().setStatusItemVisible, "setStatusItemVisible",
                            visible);
    // Without the icon, nothing would be left to reach the program once its windows close.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(!visible);
}

void GeneralSettingsViewController::onStatAutomatically() {
    switchChanged(m_startAutomaticallyButton, "General - Start automatically - Switch", "auto_start");
    const bool enabled = m_startAutomaticallyButton->isChecked();
    // A non-null error means the entry was not changed. The switch is set back to what is actually
    // installed, and the user sees the error.
    if (const platform::Error error = QVAutostartEntry::setEnabled(enabled)) {
        m_startAutomaticallyButton->setChecked(QVAutostartEntry::isInstalled());
        QVMUtils::showErrorAlertWithMessage(error.localizedDescription());
    }
}

void GeneralSettingsViewController::onShowTransliteration() {
    switchChanged(m_transliterationButton, "General - Transliteration - Switch", "transliteration");
}

void GeneralSettingsViewController::onTranslateByEnter() {
    switchChanged(m_translateByEnterButton, "General - Translate with Enter - Switch", "use_enter");
}

void GeneralSettingsViewController::onHighlightSentences() {
    switchChanged(m_highliteSentencesButton, "General - Mark translated paragraphs - Switch",
                  "translated_paragraphs");
}

// Looks for an exact match of the code first, then for English, and returns -1 if neither is
// found.
int GeneralSettingsViewController::indexOfCurrentLanguage() const {
    const QString current = DJLocalizationSystem::shared().language();
    for (int i = 0; i < m_languages.size(); ++i)
        if (m_languages.at(i).languageString() == current)
            return i;
    // A language without tables runs in English.
    for (int i = 0; i < m_languages.size(); ++i)
        if (m_languages.at(i).languageString() == QLatin1String("en"))
            return i;
    return -1;
}

// activated fires only on user choice, not on the programmatic setCurrentIndex calls, so restoring
// a selection does not come back here.
void GeneralSettingsViewController::comboBoxSelectionDidChange(int index) {
    if (index < 0 || index >= m_languages.size())
        return;
    const QVLanguageRealm language = m_languages.at(index);
    // Sent before the answer, and also for the language already in use.
    track(QStringLiteral("General - Change Language"),
          {{QStringLiteral("app_language"), language.languageName()}});
    // Choosing the language already in use sends the event and nothing else.
    if (language.languageString() != DJLocalizationSystem::shared().language())
        showAlertControllerWithLanguage(language);
}

void GeneralSettingsViewController::showAlertControllerWithLanguage(const QVLanguageRealm &language) {
    // The alert's callbacks may run after this tab is gone. The QPointer turns them into no-ops
    // then.
    QPointer<GeneralSettingsViewController> self(this);
    QVMUtils::showAlertWithTitle(
        QVLocalizedString(QStringLiteral("_loc_settings_interface_language")),
        platform::format(QVLocalizedString(QStringLiteral("_loc_alert_message_application_language_named")),
                         language.languageName()),
        QVLocalizedString(QStringLiteral("_loc_alert_button_change")),
        [self, language] {
            if (self)
                self->reloadApplicationLanguage(language);
        },
        QVLocalizedString(QStringLiteral("_loc_close")),
        [self] {
            if (self)
                self->restoreLanguageSelection();
        });
    // An alert dismissed without an answer changes nothing either.
    if (self && DJLocalizationSystem::shared().language() != language.languageString())
        restoreLanguageSelection();
}

// Signals are blocked so restoring the old entry is not taken for a new choice. With index -1 the
// box is left as it is.
void GeneralSettingsViewController::restoreLanguageSelection() {
    const int index = indexOfCurrentLanguage();
    if (index < 0)
        return;
    const QSignalBlocker quiet(m_languagesBox);
    m_languagesBox->setCurrentIndex(index);
}

// The window that holds this tab goes away with the old main window, so the
// rebuild waits for the next turn, after the settings window is closed.
void GeneralSettingsViewController::reloadApplicationLanguage(const QVLanguageRealm &language) {
    const QString code = language.languageString();
    DevLog(QString::fromLatin1(kLanguageChangeLog), code);
    // The choice is stored in the defaults before the localization system switches, so the next
    // launch uses it too.
    QVMUtils::sharedDefaults().setObject(code,
                                         QString::fromLatin1(DJLocalizationSystem::kUserDefaultAppLanguage));
    DJLocalizationSystem::shared().setLanguage(code);
    // The lists the rebuilt windows show name the languages in the new interface language.
    if (const platform::Error error = QVLanguageService::localizeLanguageNames())
        DevLog(QStringLiteral("[settings] language names: %@"), error.localizedDescription());
    closeSettingsWindow();
    // Posted on the next turn of the main loop, after the close above has taken effect.
    platform::dispatchAsyncMain([] {
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(kLanguageDidChangeNotification));
    });
}

void GeneralSettingsViewController::closeSettingsWindow() {
    // Walks up the QObject parents and closes the first one with a close() method. For a parent
    // with none, it closes the view's top-level window, but only when that window is not the view
    // itself.
    for (QObject *owner = parent(); owner; owner = owner->parent()) {
        if (owner->metaObject()->indexOfMethod("close()") >= 0) {
            QMetaObject::invokeMethod(owner, "close");
            return;
        }
    }
    if (QWidget *window = view()->window(); window && window != view())
        window->close();
}
