/*
 * Builds and runs the main translator window: it owns a QMainWindow with a tool bar and menus,
 * loads the central split content through the interface factory, and forwards tool bar clicks to
 * the general view controller, logging each to analytics. The constructor's order matters: the
 * tool bar exists before the language buttons are filled, the split content exists before saved
 * panel state is applied and the segments are synced, and the window is placed last, once its
 * minimum size is known. Controllers belonging to other parts (settings, the language list) are
 * created by name and driven only through invokeIfPresent. Settings and sign-in notifications
 * refresh the language buttons and m_availability, whose predicates enable or disable the
 * controls.
 */
#include "ui/window/QVGeneralWindowController.h"

#include "services/graphics/QVMStyleService.h"
#include "ui/adapters/QVMGeneralServices.h"
#include "ui/controls/PaddingTextView.h"
#include "ui/controls/QVMControls.h"
#include "ui/controls/QVMRemoteImage.h"
#include "ui/controls/QVMSegmentedControl.h"
#include "ui/foundation/QVMControlAvailability.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMLocalization.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/foundation/QVMWindowPlacement.h"
#include "ui/main/QVMGeneralAndHistorySplitController.h"
#include "ui/main/QVMGeneralViewController.h"
#include "ui/style/QVMAppearance.h"
#include "ui/style/QVMColor.h"

#include "core/DevLog.h"
#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVAuthService.h"
#include "core/settings/QVSettingsService.h"
#include "platform/Format.h"
#include "platform/UserDefaults.h"
#include "services/QVAuthRequestManager.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {

// Analytics category for every event this controller sends through trackEvent.
constexpr const char *kCategoryMainScreen = "Main screen";

// Calls an invokable the object may not have (controllers of other parts are reached by name).
bool invokeIfPresent(QObject *object, const char *signature, const char *name,
                     QGenericArgument argument = QGenericArgument()) {
    // indexOfMethod needs the normalised signature, such as "setSideIndex(uint)", so callers pass
    // it exactly that way. A missing method or null object gives false without calling anything,
    // and callers use that to try a fallback.
    if (!object || object->metaObject()->indexOfMethod(signature) < 0)
        return false;
    return QMetaObject::invokeMethod(object, name, argument);
}

QString loc(const char *key) {
    return QVLocalizedString(QString::fromLatin1(key));
}

// Named for the screen reader and the tooltip; reached by Tab, a click leaves the focus where it was.
void nameControl(QToolButton *button, const QString &name) {
    // Tab focus only: a mouse click does not move keyboard focus away from the text being edited.
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::TabFocus);
}

QToolButton *makeToolbarButton(QToolBar *toolbar, const char *locKey) {
    auto *button = new QToolButton(toolbar);
    QVMLocalization::setLocKey(button, QString::fromLatin1(locKey));
    // Uses the text setLocKey has just put on the button, so that call has to come first.
    nameControl(button, button->text());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addWidget(button);
    return button;
}

} // namespace

// m_availability is created in the initialiser list because buildToolbar, updateLanguageButton and
// lozyAvailability all use it.
QVGeneralWindowController::QVGeneralWindowController(QObject *parent)
    : QObject(parent), m_availability(new QVMControlAvailability(this)) {
    // Installs the appearance before any widget exists, so the window and tool bar are built with
    // it.
    QVMAppearance::install();
    // The window has no parent; the destructor deletes it.
    m_window = new QMainWindow;
    m_window->setWindowTitle(windowTitle());
    // Lets controllerOfWindow find this controller from the window alone.
    m_window->setProperty(kWindowControllerProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    buildToolbar();
    buildMenus();

    // Needs the language buttons built above.
    updateLanguages();
    lazyUnknownWords();
    // The observers may fire after this object is gone; the QPointer makes those callbacks do
    // nothing.
    QPointer<QVGeneralWindowController> self(this);
    m_settingsObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kSettingsDidChangedNotification), [self](const QVariantMap &) {
            if (self)
                self->updateLanguages();
        });
    // Signing in or out enables or disables the bookmarks' synchronisation.
    m_userObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(QVAuthRequestManager::kUserDidChangedNotification), [self](const QVariantMap &) {
            if (self)
                self->m_availability->refresh();
        });
    // Must precede lazyMainWindow and syncPanelSegments; both need the general view controller
    // that only exists once m_split is loaded.
    initialMainWindow();
    lazyMainWindow();
    lozyAvailability();
    syncPanelSegments();
    // Once the content is in: what it needs at least is part of what must fit.
    placeWindow();
}

// Observers are removed first so that no notification arrives while the window is being torn down.
QVGeneralWindowController::~QVGeneralWindowController() {
    platform::NotificationCenter::defaultCenter().removeObserver(m_settingsObserver);
    platform::NotificationCenter::defaultCenter().removeObserver(m_userObserver);
    invokeIfPresent(m_settings, "close()", "close");
    delete m_window;
}

// Width is the larger of the default width and the tool bar's wish plus kToolbarSlack; height is
// the default; both are then cut to the free area, and the frame is centred in it. If the default
// width were 900, a 1000-pixel tool bar and a slack of 20 would give 1020, cut to 800 on an
// 800-pixel-wide free area.
QRect QVGeneralWindowController::defaultFrame(int toolbarWidth, const QRect &available) {
    const QSize size =
        QSize(std::max(kDefaultWindowSize.width(), toolbarWidth + kToolbarSlack), kDefaultWindowSize.height())
            .boundedTo(available.size());
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    return frame;
}

void QVGeneralWindowController::placeWindow() {
    // A screen too narrow for the panels and the right-hand panel beside them shows the panels.
    if (m_split && !m_split->isPanelCollapsed() &&
        m_window->minimumSizeHint().width() > QVMWindowPlacement::room(m_window).width()) {
        // Collapses the side panel and resyncs the segments so its button no longer shows it as
        // visible.
        m_split->setPanelCollapsed(true);
        syncPanelSegments();
    }
    // Not the whole screen: the first frame pays for every pixel of the window's backing store.
    // The tool bar's items that do not fit go into its extension menu.
    if (const QScreen *screen = m_window->screen())
        QVMWindowPlacement::placeOnScreen(
            m_window, defaultFrame(m_toolbar->sizeHint().width(), screen->availableGeometry()).size());
}

void QVGeneralWindowController::buildToolbar() {
    // Movable, floatable and the view action are all switched off so that the user cannot detach
    // or hide the tool bar from its context menu.
    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(QStringLiteral("QVGeneralToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    QVMControls::clickFocusedButtonOnReturn(m_toolbar);

    m_newButton = new QToolButton(m_toolbar);
    m_newButton->setObjectName(QStringLiteral("newButton"));
    m_newButton->setText(loc("_loc_toolbar_new"));
    m_newButton->setToolTip(loc("_loc_toolbar_new_tooltip"));
    m_newButton->setAccessibleName(loc("_loc_toolbar_new"));
    m_newButton->setFocusPolicy(Qt::TabFocus);
    m_toolbar->addWidget(m_newButton);
    connect(m_newButton, &QToolButton::clicked, this, &QVGeneralWindowController::onNew);
    m_toolbar->addSeparator();

    m_fromLanguageButton = new QToolButton(m_toolbar);
    m_fromLanguageButton->setObjectName(QStringLiteral("fromLanguageButton"));
    m_fromLanguageButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    nameControl(m_fromLanguageButton, loc("_loc_toolbar_language_from"));
    m_toolbar->addWidget(m_fromLanguageButton);
    m_swapButton = makeToolbarButton(m_toolbar, "_loc_toolbar_swap");
    // The glyph replaces the localised text as the label; the tool tip and accessible name keep
    // the words set by makeToolbarButton.
    m_swapButton->setText(QStringLiteral("\u21C4"));
    m_toLanguageButton = new QToolButton(m_toolbar);
    m_toLanguageButton->setObjectName(QStringLiteral("toLanguageButton"));
    m_toLanguageButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    nameControl(m_toLanguageButton, loc("_loc_toolbar_language_to"));
    m_toolbar->addWidget(m_toLanguageButton);
    m_translateButton = makeToolbarButton(m_toolbar, "_loc_toolbar_translate");
    m_toolbar->addSeparator();

    // SelectAny: each of the three segments toggles its own panel independently.
    m_panelsState =
        new QVMSegmentedControl(QVMSegmentedControl::SelectAny,
                                {QVLocalizedString(QStringLiteral("_loc_toolbar_hide_translation")),
                                 QVLocalizedString(QStringLiteral("_loc_toolbar_hide_original")),
                                 QVLocalizedString(QStringLiteral("_loc_toolbar_hide_history"))},
                                m_toolbar);
    m_panelsState->setAccessibleName(loc("_loc_toolbar_panels"));
    m_toolbar->addWidget(m_panelsState);
    // SelectOne: exactly one of the two layouts is pressed at a time.
    m_viewsDirection =
        new QVMSegmentedControl(QVMSegmentedControl::SelectOne,
                                {QVLocalizedString(QStringLiteral("_loc_toolbar_side_by_side")),
                                 QVLocalizedString(QStringLiteral("_loc_toolbar_one_above"))},
                                m_toolbar);
    m_viewsDirection->setAccessibleName(loc("_loc_toolbar_layout"));
    m_toolbar->addWidget(m_viewsDirection);
    // Momentary: a click steps the font, no segment stays pressed.
    m_zoomSegments = new QVMSegmentedControl(QVMSegmentedControl::SelectAny,
                                             {QStringLiteral("A+"), QStringLiteral("A\u2212")}, m_toolbar);
    m_zoomSegments->setObjectName(QStringLiteral("zoomSegments"));
    // Index 0 grows the text and index 1 shrinks it, matching the segment order and the order of
    // zoomKeys.
    const QStringList zoomNames{loc("_loc_toolbar_larger_text"), loc("_loc_toolbar_smaller_text")};
    const QList<QKeySequence> zoomKeys{QKeySequence::ZoomIn, QKeySequence::ZoomOut};
    for (int segment = 0; segment < 2; ++segment) {
        QToolButton *button = m_zoomSegments->segmentButton(segment);
        button->setAccessibleName(zoomNames[segment]);
        button->setToolTip(zoomNames[segment] + QStringLiteral(" (") +
                           zoomKeys[segment].toString(QKeySequence::NativeText) + QLatin1Char(')'));
        // Window-wide shortcuts, so the zoom keys work whichever child has focus, and they go
        // through the same handler as a click.
        auto *shortcut = new QShortcut(zoomKeys[segment], m_window);
        connect(shortcut, &QShortcut::activated, this, [this, segment] { onSegmentZoomSwitch(segment); });
    }
    m_toolbar->addWidget(m_zoomSegments);
    connect(m_zoomSegments, &QVMSegmentedControl::segmentClicked, this, [this](int segment) {
        // Unpresses the segment the click just selected, giving the momentary behaviour described
        // above.
        m_zoomSegments->setSelected(false, segment);
        onSegmentZoomSwitch(segment);
    });

    // Expanding spacer that pushes the buttons added after it to the tool bar's right end.
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_syncBookmarksButton = makeToolbarButton(m_toolbar, "_loc_toolbar_sync_bookmarks");
    m_syncBookmarksButton->setObjectName(QStringLiteral("syncBookmarksButton"));
    // Glyph label as with the swap button; the accessible name stays the localised one.
    m_syncBookmarksButton->setText(QStringLiteral("\u21BB"));
    m_agentButton = makeToolbarButton(m_toolbar, "_loc_toolbar_agent");
    m_settingsButton = makeToolbarButton(m_toolbar, "_loc_settings_title");
    m_moreAppsButton = makeToolbarButton(m_toolbar, "_loc_toolbar_more_apps");

    connect(m_translateButton, &QToolButton::clicked, this, &QVGeneralWindowController::onTranslate);
    connect(m_swapButton, &QToolButton::clicked, this, &QVGeneralWindowController::onSwitchButton);
    connect(m_agentButton, &QToolButton::clicked, this, &QVGeneralWindowController::onAgent);
    connect(m_syncBookmarksButton, &QToolButton::clicked, this,
            &QVGeneralWindowController::onSyncronizeBookmarks);
    connect(m_settingsButton, &QToolButton::clicked, this, &QVGeneralWindowController::onSettings);
    connect(m_moreAppsButton, &QToolButton::clicked, this, &QVGeneralWindowController::onMoreApps);
    connect(m_fromLanguageButton, &QToolButton::clicked, this,
            [this] { onLanguageButton(m_fromLanguageButton); });
    connect(m_toLanguageButton, &QToolButton::clicked, this,
            [this] { onLanguageButton(m_toLanguageButton); });
    connect(m_panelsState, &QVMSegmentedControl::segmentClicked, this,
            &QVGeneralWindowController::onPanelsState);
    connect(m_viewsDirection, &QVMSegmentedControl::segmentClicked, this,
            &QVGeneralWindowController::segmentSwitch);
}

void QVGeneralWindowController::showWindow() {
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The window manager's real frame is known once the window is up: still inside the free area?
    QTimer::singleShot(0, m_window, [window = m_window] { QVMWindowPlacement::keepOnScreen(window); });
}

void QVGeneralWindowController::close() {
    if (m_window)
        m_window->close();
}

QString QVGeneralWindowController::windowTitle() {
    // platform::format fills "%@" with the version string.
    return platform::format(QStringLiteral("Quorvalde Translator v %@"), QVMUtils::getAppVersionFromBundle());
}

QVMGeneralViewController *QVGeneralWindowController::generalViewController() const {
    return m_split ? m_split->generalViewController() : nullptr;
}

QVMPanelsSnapshot QVGeneralWindowController::panels() const {
    const QVMGeneralViewController *general = generalViewController();
    return general ? QVMPanelsSnapshot::take(*general) : QVMPanelsSnapshot();
}

void QVGeneralWindowController::restorePanels(const QVMPanelsSnapshot &panels) {
    if (QVMGeneralViewController *general = generalViewController())
        panels.restore(*general);
}

QVGeneralWindowController *QVGeneralWindowController::controllerOfWindow(const QWidget *window) {
    // Null for a null widget, for a window without the property, or when the stored object is not
    // of this class.
    return window ? qobject_cast<QVGeneralWindowController *>(
                        window->property(kWindowControllerProperty).value<QObject *>())
                  : nullptr;
}

void QVGeneralWindowController::initialMainWindow() {
    // It shows with the window; showing it before would lay it out once at a size it never has.
    if (!m_toolbar->isVisibleTo(m_window))
        m_toolbar->setVisible(true);
    platform::Error error;
    m_split = QVMInterfaceFactory::shared().instantiateController<QVMGeneralAndHistorySplitController>(
        QStringLiteral("Main"), QStringLiteral("QVMGeneralAndHistorySplitController"), this, &error);
    // On failure m_split stays null. Every later use goes through generalViewController() or
    // checks m_split, so the window still opens, only without content.
    if (!m_split) {
        DevLog(QStringLiteral("[ui] main window content: %@"), error.localizedDescription());
        return;
    }
    m_window->setCentralWidget(m_split->view());
}

void QVGeneralWindowController::lazyMainWindow() {
    platform::UserDefaults &defaults = QVMUtils::sharedDefaults();
    QVMGeneralViewController *general = generalViewController();
    // Stored panel state: 2 hides the original (segment 1), 1 hides the translation (segment 0), 0
    // shows both. Any other value leaves the segments as they are.
    switch (defaults.integerForKey(QString::fromLatin1(kUserDefaultTranslateViewsShowState))) {
    case 2:
        m_panelsState->setSelected(false, 0);
        m_panelsState->setSelected(true, 1);
        if (general)
            general->collapseOriginalPanel();
        break;
    case 1:
        m_panelsState->setSelected(true, 0);
        m_panelsState->setSelected(false, 1);
        if (general)
            general->collapseTranslatePanel();
        break;
    case 0:
        m_panelsState->setSelected(false, 0);
        m_panelsState->setSelected(false, 1);
        break;
    default:
        break;
    }
    // 1 presses the history segment and 0 releases it. syncPanelSegments later overwrites this
    // from what the split actually shows.
    switch (defaults.integerForKey(QString::fromLatin1(kUserDefaultHistoryViewShow))) {
    case 1:
        m_panelsState->setSelected(true, 2);
        break;
    case 0:
        m_panelsState->setSelected(false, 2);
        break;
    default:
        break;
    }
    // 1 selects segment 0, the side-by-side layout; 0 selects segment 1, one above the other. Only
    // the segment is set here; the layout itself is not switched.
    switch (defaults.integerForKey(QString::fromLatin1(kUserDefaultTranslateViewsDirection))) {
    case 1:
        m_viewsDirection->setSelected(true, 0);
        break;
    case 0:
        m_viewsDirection->setSelected(true, 1);
        break;
    default:
        break;
    }
}

void QVGeneralWindowController::updateLanguages() {
    updateLanguagesButtons();
    changeLanguageForSynaptraService();
}

void QVGeneralWindowController::updateLanguagesButtons() {
    updateFromLanguageButton();
    updateToLanguageButton();
}

void QVGeneralWindowController::updateFromLanguageButton() {
    updateLanguageButton(m_fromLanguageButton, true);
}

void QVGeneralWindowController::updateToLanguageButton() {
    updateLanguageButton(m_toLanguageButton, false);
}

// Called for both buttons whenever the settings change, so each call rebuilds the button's image,
// text, accessible name and tool tip from the current language pair.
void QVGeneralWindowController::updateLanguageButton(QToolButton *button, bool source) {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    const QVLanguageRealm language = source ? settings.languageFrom() : settings.languageTo();
    QVMRemoteImage::getRemoteImageForUrlString(button, language.imageFile(), true);
    // The whole name, as the lists give it: "English (UK)" and "English (US)" are two choices.
    button->setText(platform::format(QString::fromLatin1(kLanguageButtonFormat),
                                     language.languageName().trimmed(),
                                     QString::fromUtf8(kLanguageButtonArrow)));
    // A screen reader hears the choice with what the button is for, as a sighted user sees it.
    const QString spoken =
        QStringLiteral("%1: %2").arg(loc(source ? "_loc_toolbar_language_from" : "_loc_toolbar_language_to"),
                                     language.languageName().trimmed());
    // Gives the spoken form "label: language", for example the from-label followed by ": English
    // (UK)".
    button->setAccessibleName(spoken);
    // The tool tip goes through m_availability rather than straight onto the button.
    m_availability->setOwnToolTip(button, QVMUtils::plainToolTip(spoken));
}

// Offline, the engine loads the pair's models before the first request.
void QVGeneralWindowController::changeLanguageForSynaptraService() {
    // Online, nothing is preloaded.
    if (QVMUtils::isNetworkAvailable())
        return;
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    QVMGeneralServices::shared().offline().setFromLanguage(settings.languageFrom(), settings.languageTo());
}

void QVGeneralWindowController::lazyUnknownWords() {
    QVMGeneralServices::shared().offline().uploadAllUnknownWords();
}

void QVGeneralWindowController::showSettingsScreenWithTab(int tab) {
    // An already-open settings window is closed first, so only one is ever open.
    invokeIfPresent(m_settings, "close()", "close");
    const QString storyboard = QStringLiteral("Settings");
    const QString identifier = QStringLiteral("QVMSettingsWindowController");
    QObject *controller =
        QVMInterfaceFactory::shared().hasController(storyboard, identifier)
            ? QVMInterfaceFactory::shared().instantiateController(storyboard, identifier, this)
            : nullptr;
    // Without the settings part installed, the user is told it is unavailable and m_settings keeps
    // its previous value.
    if (!controller) {
        QVMInterfaceHooks::notAvailable("QVMSettingsWindowController");
        return;
    }
    m_settings = controller;
    // The tab is passed before the window is shown and selected again afterwards.
    invokeIfPresent(controller, "setTabToOpen(qint64)", "setTabToOpen", Q_ARG(qint64, qint64(tab)));
    invokeIfPresent(controller, "showWindow()", "showWindow");
    QWidget *settingsWindow = nullptr;
    // The settings window is only moved if the controller exposes a window() method and returned a
    // widget.
    if (controller->metaObject()->indexOfMethod("window()") >= 0)
        QMetaObject::invokeMethod(controller, "window", Q_RETURN_ARG(QWidget *, settingsWindow));
    if (settingsWindow && m_window) {
        const QRect main = m_window->frameGeometry();
        const QSize size = settingsWindow->frameGeometry().size();
        // Centres it on the main window's frame: a main window at x 100, 1000 wide, with a
        // 400-wide settings window, gives x = 100 + 500 - 200 = 400.
        settingsWindow->move(main.x() + main.width() / 2 - size.width() / 2,
                             main.y() + main.height() / 2 - size.height() / 2);
    }
    invokeIfPresent(controller, "selectTab(qint64)", "selectTab", Q_ARG(qint64, qint64(tab)));
}

void QVGeneralWindowController::trackEvent(const QString &action, const QVariantMap &params) {
    QVMGeneralServices::shared().analytics().trackEvent(QString::fromLatin1(kCategoryMainScreen), action,
                                                        params);
}

void QVGeneralWindowController::onTranslate() {
    if (QVMGeneralViewController *general = generalViewController())
        general->translateOperation();
    // The event carries the pair as the settings report it at the time of the click.
    trackEvent(QStringLiteral("Click Translate button"),
               {{QStringLiteral("language_from"), QVSettingsService::languageFrom()},
                {QStringLiteral("language_to"), QVSettingsService::languageTo()}});
}

// The pair is read once, before the swap, so the event names the pair that was reversed.
void QVGeneralWindowController::onSwitchButton() {
    const QVTranslateSettings settings = QVSettingsService::defaultSettings();
    // A source set to automatic detection has no language to swap into the target, so the click
    // does nothing and no event is sent.
    if (settings.languageFrom().isAuto())
        return;
    const QVariantMap pair{{QStringLiteral("language_from"), settings.languageFrom().localeIdentifier()},
                           {QStringLiteral("language_to"), settings.languageTo().localeIdentifier()}};
    // A refused swap is only logged; the buttons and texts stay as they were.
    if (const platform::Error error = QVSettingsService::changeLanguages()) {
        DevLog(QStringLiteral("[ui] swap refused: %@"), error.localizedDescription());
        return;
    }
    updateLanguages();
    if (QVMGeneralViewController *general = generalViewController()) {
        // The text direction is updated before the texts are exchanged and translated again.
        general->updateTextViewRightToLeftIfNeeded();
        general->replaceTextsAfterSwitch();
        general->translateOperation();
    }
    trackEvent(QStringLiteral("Click Reverse language"), pair);
}

void QVGeneralWindowController::onAgent() {
    if (QVMGeneralViewController *general = generalViewController())
        general->showAgent();
    trackEvent(QStringLiteral("Click Agent button"));
}

void QVGeneralWindowController::onSettings() {
    trackEvent(QStringLiteral("Click Settings button"));
    showSettingsScreenWithTab(0);
}

void QVGeneralWindowController::onOpen() {
    trackEvent(QStringLiteral("Click Open file button"));
    if (QVMGeneralViewController *view = generalViewController())
        view->showOpenPanelWithFileType(0);
}

void QVGeneralWindowController::onSave() {
    trackEvent(QStringLiteral("Click Save file button"));
    if (QVMGeneralViewController *view = generalViewController())
        view->showWindowsSave();
}

void QVGeneralWindowController::onPrint() {
    trackEvent(QStringLiteral("Click Print file button"));
    if (QVMGeneralViewController *view = generalViewController())
        view->showWindowsPrint();
}

void QVGeneralWindowController::onMoreApps() {
    // Without a valid address nothing opens, but the click is still tracked.
    if (const QUrl url = moreAppsURL(); url.isValid())
        QVMLinkOpener::open(url);
    trackEvent(QStringLiteral("Click More apps button"));
}

void QVGeneralWindowController::onNew() {
    trackEvent(QStringLiteral("Click New file button"));
    // The save prompt may finish after the view is gone; the QPointer lets the callback see that
    // and skip the clear.
    QPointer<QVMGeneralViewController> general = generalViewController();
    if (general)
        general->proceedAskingToSave([general] {
            if (general)
                general->clear();
        });
}

void QVGeneralWindowController::onQuit() {
    // Without a content view there is nothing to save, so the application quits directly.
    if (QVMGeneralViewController *general = generalViewController())
        general->quitAskingToSave();
    else
        QVMGeneralViewController::quitApplication();
}

void QVGeneralWindowController::onSegmentZoomSwitch(int segment) {
    if (QVMGeneralViewController *general = generalViewController())
        general->segmentZoom(segment);
}

void QVGeneralWindowController::onSyncronizeBookmarks() {
    if (QVMGeneralViewController *general = generalViewController())
        general->syncronizeBookmarks();
}

void QVGeneralWindowController::segmentSwitch() {
    if (QVMGeneralViewController *general = generalViewController())
        general->segmentSwitch(m_viewsDirection->selectedSegment());
    // A change of layout can change the window's minimum size.
    QVMWindowPlacement::keepOnScreen(m_window);
}

void QVGeneralWindowController::onPanelsState() {
    // The split reads the segment states itself to decide what to show or collapse.
    if (m_split)
        m_split->onCollapseHistoryController(m_panelsState);
    syncPanelSegments();
    // A panel shown again may ask for more than the screen holds: the window stays on it.
    QVMWindowPlacement::keepOnScreen(m_window);
}

// The segments show what is on screen, whatever the clicks before.
void QVGeneralWindowController::syncPanelSegments() {
    QVMGeneralViewController *general = generalViewController();
    if (!general)
        return;
    // The segments follow the view's actual state, which may differ from what the click or the
    // stored defaults asked for.
    m_panelsState->setSelected(general->isTranslatePanelHidden(), 0);
    m_panelsState->setSelected(general->isOriginalPanelHidden(), 1);
    // The history segment is left alone when there is no side pane to report on.
    if (m_split->hasSidePane())
        m_panelsState->setSelected(m_split->isPanelCollapsed(), 2);
}

// Controls whose window comes with another part of the program enable once it is installed.
void QVGeneralWindowController::lozyAvailability() {
    // The lambdas are stored and evaluated later by m_availability. They capture the shared
    // factory by reference, which relies on that instance outliving this controller.
    QVMInterfaceFactory &factory = QVMInterfaceFactory::shared();
    const auto languageList = [&factory] {
        return factory.hasSegue(QString::fromLatin1(kLanguagesControllerSegue));
    };
    m_availability->add(m_fromLanguageButton, languageList);
    m_availability->add(m_toLanguageButton, languageList);
    // Enabled only while the hook is set.
    m_availability->add(m_agentButton, [] { return bool(QVMInterfaceHooks::shared().showAgent); });
    m_availability->add(m_settingsButton, [&factory] {
        return factory.hasController(QStringLiteral("Settings"),
                                     QStringLiteral("QVMSettingsWindowController"));
    });
    // The third argument is the reason string shown for a disabled button.
    m_availability->add(
        m_moreAppsButton, [] { return moreAppsURL().isValid(); }, loc("_loc_reason_more_apps_no_address"));
    m_availability->add(
        m_syncBookmarksButton, [] { return !QVAuthService::authToken().isEmpty(); },
        loc("_loc_reason_signed_out"));
    // Guarded pointer, so the predicate returns false once the split is gone, or if it was never
    // loaded.
    QPointer<QVMGeneralAndHistorySplitController> split(m_split);
    if (QToolButton *history = m_panelsState->segmentButton(2)) {
        // The segment's label becomes its tool tip and accessible name, since it has no other
        // name.
        history->setToolTip(history->text());
        history->setAccessibleName(history->text());
        m_availability->add(history, [split] { return split && split->hasSidePane(); });
    }
    // One predicate for each zoom segment, all tied to the segmentZoom hook.
    for (int segment = 0; segment < m_zoomSegments->segmentCount(); ++segment)
        m_availability->add(m_zoomSegments->segmentButton(segment),
                            [] { return bool(QVMInterfaceHooks::shared().segmentZoom); });
}

QUrl QVGeneralWindowController::moreAppsURL() {
    // webAddress decides whether the remotely configured string forms a valid address; the callers
    // check isValid().
    return QVMLinkOpener::webAddress(QVSettingsService::defaultSettings().remoteSettings().moreAppsURL());
}

void QVGeneralWindowController::onLanguageButton(QToolButton *sender) {
    // Passed for the factory to fill in; the value is not read afterwards.
    QVMInterfaceFactory::SegueKind kind = QVMInterfaceFactory::SegueKind::Show;
    platform::Error error;
    QObject *destination = QVMInterfaceFactory::shared().instantiateSegueDestination(
        QString::fromLatin1(kLanguagesControllerSegue), this, &kind, &error);
    if (!destination) {
        QVMInterfaceHooks::notAvailable(kLanguagesControllerSegue);
        return;
    }
    prepareForSegue(destination, sender);
    // Shows the list next to the button that opened it when the destination supports that, falls
    // back to a separate window, and reports it unavailable if neither method exists.
    if (!invokeIfPresent(destination, "showRelativeToWidget(QWidget*)", "showRelativeToWidget",
                         Q_ARG(QWidget *, sender)) &&
        !invokeIfPresent(destination, "showWindow()", "showWindow"))
        QVMInterfaceHooks::notAvailable(kLanguagesControllerSegue);
}

void QVGeneralWindowController::prepareForSegue(QObject *destination, QObject *sender) {
    // Exactly the language list, whatever namespace holds it.
    const QString className =
        QString::fromLatin1(destination->metaObject()->className()).section(QStringLiteral("::"), -1);
    if (className != QLatin1String("QVMLanguagesViewController"))
        return;
    invokeIfPresent(destination, "setDelegateLanguage(QObject*)", "setDelegateLanguage",
                    Q_ARG(QObject *, this));
    // Side 1 is the source and side 2 the target; languageControllerWillDismiss reads the same
    // numbers back from the list's sideIndex property.
    const uint side = sender == m_fromLanguageButton ? 1u : 2u;
    invokeIfPresent(destination, "setSideIndex(uint)", "setSideIndex", Q_ARG(uint, side));
    // The button stays unwanted while its list is open; languageControllerWillDismiss wants it
    // again.
    m_availability->setWanted(side == 1 ? m_fromLanguageButton : m_toLanguageButton, false);
}

// The list calls this back through the delegate set in prepareForSegue. It refreshes the buttons,
// then the text direction, and translates again.
void QVGeneralWindowController::languageDidUpdate(QObject *controller) {
    Q_UNUSED(controller)
    updateLanguages();
    if (QVMGeneralViewController *general = generalViewController()) {
        general->updateTextViewRightToLeftIfNeeded();
        general->translateOperation();
    }
}

void QVGeneralWindowController::languageControllerWillDismiss(QObject *controller) {
    // A null controller, or one without a sideIndex property, gives 0, which leaves both buttons
    // as they are.
    const uint side = controller ? controller->property("sideIndex").toUInt() : 0;
    if (side == 1)
        m_availability->setWanted(m_fromLanguageButton, true);
    else if (side == 2)
        m_availability->setWanted(m_toLanguageButton, true);
}
