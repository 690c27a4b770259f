/*
 * Runs the application's launch and lifetime through an injected dependencies object.
 * applicationDidFinishLaunching opens the store and stops the launch if the store refuses. It then
 * starts the services, builds the main window and subscribes to notifications whose tokens the
 * destructor removes. loadMainWindow runs again on a language change: it carries the panels into
 * the new window, shows any salvage or settings notice, inserts the update menu item and fits the
 * window to its screen. Work that should not delay the first frame waits for it, and on quit
 * analytics are flushed and the store checkpointed while the Services object refuses new calls.
 */
#include "startup/AppDelegate.h"
#include "ui/window/QVGeneralWindowController.h"
#include "ui/window/QVMFirstFrame.h"
#include "ui/window/QVMWindowNotice.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"
#include "platform/Format.h"
#include "platform/MainQueue.h"
#include "platform/SystemLog.h"
#include "platform/TerminationSignals.h"
#include "services/analytics/QVAnalyticsManager.h"
#include "services/shortcuts/QVMServicesMenu.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMUtils.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Calls `then` once, at the first paint of the watched widget, and goes.
class FirstFrameWatcher : public QObject {
public:
    // Parented to the widget, so the watcher is deleted with it if no paint ever comes.
    FirstFrameWatcher(QWidget *widget, std::function<void()> then)
        : QObject(widget), m_then(std::move(then)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_then) {
            // On the first paint the filter is removed and m_then cleared, so later paints pass
            // straight through and `then` runs only once.
            watched->removeEventFilter(this);
            // After this paint has reached the screen, not before it.
            QTimer::singleShot(0, [then = std::move(m_then)] { then(); });
            m_then = nullptr;
            deleteLater();
        }
        // Returning false lets the paint reach the widget.
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

AppDelegate::AppDelegate(std::unique_ptr<QVLaunchDependencies> dependencies, const QString &source,
                         QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_source(source) {
    // Hidden until the launch shows it, as the menu item was.
    m_checkForUpdatesMenuItem = new QAction(QString::fromLatin1(kCheckForUpdatesTitle), this);
    m_checkForUpdatesMenuItem->setVisible(false);
    // The action is owned by this object, not by a window, so it survives window rebuilds;
    // loadMainWindow inserts it into each new window's menu.
    connect(m_checkForUpdatesMenuItem, &QAction::triggered, this, [this] { checkForUpdates(); });
    m_dependencies->configureRatingPrompt();
}

AppDelegate::~AppDelegate() {
    // Observer tokens are removed here, while m_dependencies still exists, since members are
    // destroyed only after this body.
    for (const auto token : std::as_const(m_observers))
        m_dependencies->removeObserver(token);
    if (m_windowController)
        m_windowController->close();
}

bool AppDelegate::applicationDidFinishLaunching() {
    // What the main window's first frame does not show waits for that frame.
    QVMFirstFrame::expect();
    m_dependencies->configureScreenArbiter();
    m_checkForUpdatesMenuItem->setVisible(true);
    DevLog(QStringLiteral("[launch] source: %@"), m_source);
    m_dependencies->initializeProductAnalytics();
    // A store that cannot be opened ends the launch with false, before any window or service is
    // created.
    if (!migrationRealm())
        return false;
    // The bridge follows reachability from now on, before any window asks for it.
    m_dependencies->createOfflineBridge();
    initialDefaultRealmValue();
    m_dependencies->addService();
    m_dependencies->initializeTracking();
    m_dependencies->lazyRemoteNotifications();
    m_dependencies->lazyFirebase();
    m_dependencies->getRemoteSettings(true);
    m_dependencies->startObservingShortcuts();
    m_dependencies->applyStoredInterfaceLanguage();
    // Read before loadMainWindow so its notice can appear in the first window.
    m_unreadableSettings = m_dependencies->unreadableSettingsFile(&m_settingsInMemoryOnly);
    loadMainWindow();
    // Must follow loadMainWindow: it watches that window's first paint, or runs at once when no
    // window was built.
    releaseOfflineEngineAfterFirstFrame();
    DevLog(QString::fromLatin1(kUuidLogFormat), m_dependencies->installationIdentifier());
    // The stored callbacks may outlive this object; through the QPointer, a late call does
    // nothing.
    QPointer<AppDelegate> self(this);
    m_observers.append(m_dependencies->observe(QString::fromLatin1(kLanguageDidChangeNotification), [self] {
        if (self)
            self->updateAppLanguage();
    }));
    m_dependencies->trackEvent(QString::fromLatin1(QVAnalyticsManager::kCategoryApp),
                               QString::fromLatin1(QVAnalyticsManager::kActionAppOpen),
                               {{QString::fromLatin1(QVAnalyticsManager::kParamSource), m_source}});
    platform::SystemLog::write(platform::format(QString::fromLatin1(kBundleLogFormat),
                                                m_dependencies->documentsDirectory().toString()));
    observeRatingPrompt();
    if (m_dependencies->hasAuthToken())
        m_dependencies->updateShowRegistrationOfferFlag();
    m_dependencies->setCustomVariables();
    m_dependencies->observeUpdateAvailable([self](const QString &version, const QUrl &page) {
        if (self)
            self->showUpdateNotice(version, page);
    });
    return true;
}

bool AppDelegate::migrationRealm() {
    const QVStoreOpening opening = m_dependencies->migrationRealm();
    if (opening.error) {
        DevLogger::logError(opening.error, QStringLiteral("migrationRealm"));
        // Only the object store's NewerSchema error gets its own title and text with the path. Any
        // other error shows its description along with the path.
        const bool newer = opening.error.domain() == QLatin1String(platform::ObjectStore::kErrorDomain) &&
                           opening.error.code() == platform::ObjectStore::NewerSchema;
        // Shown before the application's loop runs, where a quit would wait for the box's OK.
        const platform::TerminationSignals::EndAtOnce ending(kStoreRefusedExitCode);
        if (newer)
            m_dependencies->showBlockingAlert(
                QString::fromLatin1(kNewerStoreTitle),
                platform::format(QString::fromLatin1(kNewerStoreFormat), opening.path));
        else
            m_dependencies->showBlockingAlert(QString::fromLatin1(kStoreFailedTitle),
                                              platform::format(QString::fromLatin1(kStoreFailedFormat),
                                                               opening.error.localizedDescription(),
                                                               opening.path));
        return false;
    }
    // Read by applicationWillTerminate: only an opened store is checkpointed.
    m_storeOpened = true;
    // The launch goes on with what was saved; the main window tells it (loadMainWindow).
    m_salvages = opening.salvages;
    return true;
}

void AppDelegate::releaseOfflineEngineAfterFirstFrame() {
    QPointer<AppDelegate> self(this);
    // Runs after the main window's first paint, or at once without a window. It marks the first
    // frame drawn, which releases work waiting in QVMFirstFrame, and frees the offline engine only
    // kOfflineEngineDelayMs later.
    auto later = [self] {
        DevLog(QString::fromLatin1(kFirstFrameLog));
        QVMFirstFrame::drawn();
        // The timer is bound to self, so it is dropped if this delegate is deleted before it
        // fires.
        QTimer::singleShot(kOfflineEngineDelayMs, self, [self] {
            if (self)
                self->m_dependencies->releaseOfflineEngine();
        });
    };
    QMainWindow *window = m_windowController ? m_windowController->window() : nullptr;
    if (window)
        new FirstFrameWatcher(window, later);
    else
        later();
}

QString AppDelegate::salvageText(const QList<platform::SalvageReport> &reports) {
    // Reports are summed. For example, {kept 10, lost 2} and {kept 5, lost 0, some uncounted} give
    // kept 15 and lost 2, with lostIsMinimum set, so the text reads as at least 2 under the loss
    // title. Any unreadable class or lostUncounted shows the unknown text instead, and the count
    // is not used.
    qint64 kept = 0;
    qint64 lost = 0;
    bool lostIsMinimum = false;
    bool lostIsUnknown = false;
    QStringList movedTo;
    for (const platform::SalvageReport &report : reports) {
        kept += report.kept;
        lost += report.lost;
        lostIsMinimum = lostIsMinimum || !report.uncounted.isEmpty();
        lostIsUnknown = lostIsUnknown || !report.unreadable.isEmpty() || report.lostUncounted;
        movedTo.append(report.movedTo);
    }
    // A class read not at all has no count to give; a partly counted one gives a least number.
    const QString lostText = lostIsUnknown ? tr(kSalvageLostUnknown)
                             : lostIsMinimum
                                 ? platform::format(tr(kSalvageLostAtLeastFormat), QString::number(lost))
                                 : QString::number(lost);
    // The no-loss title appears only when nothing was lost and every class was counted.
    const bool whole = lost == 0 && !lostIsUnknown && !lostIsMinimum;
    return tr(whole ? kSalvageTitle : kSalvageLossTitle) + QStringLiteral(". ") +
           platform::format(tr(kSalvageFormat), QString::number(kept), lostText,
                            movedTo.join(QStringLiteral(", ")));
}

QString AppDelegate::unreadableSettingsText(const QString &file, bool memoryOnly) {
    return platform::format(tr(memoryOnly ? kSettingsInMemoryFormat : kSettingsSetAsideFormat), file);
}

void AppDelegate::initialDefaultRealmValue() {
    m_dependencies->initializeDefaultLanguages();
    QPointer<AppDelegate> self(this);
    // A request to the backend: never inside this call, and at launch after the first frame.
    QVMFirstFrame::whenDrawn([self] {
        platform::dispatchAsyncMain([self] {
            if (self)
                self->m_dependencies->refreshDefaultLanguages();
        });
    });
}

void AppDelegate::loadMainWindow() {
    // What the user typed and its translation outlive the window (a new interface language rebuilds it).
    QVMPanelsSnapshot panels;
    // On a rebuild, the old controller's panels are read before it is closed and reset, then
    // restored into the new window below.
    if (m_windowController) {
        const QWidget *oldWindow = m_windowController->window();
        if (const auto *previous = QVGeneralWindowController::controllerOfWindow(oldWindow))
            panels = previous->panels();
        m_windowController->close();
        m_windowController.reset();
    }
    platform::Error error;
    m_windowController = m_dependencies->makeMainWindowController(&error);
    // With no controller, the error is logged and the launch goes on without a window; the other
    // methods check m_windowController for null.
    if (!m_windowController) {
        DevLogger::logError(error, QStringLiteral("loadMainWindow"));
        return;
    }
    // In the window's first frame; a repair told is acknowledged, so the next launch does not say it again.
    QStringList notices;
    if (!m_salvages.isEmpty())
        notices.append(salvageText(m_salvages));
    if (!m_unreadableSettings.isEmpty())
        notices.append(unreadableSettingsText(m_unreadableSettings, m_settingsInMemoryOnly));
    // Notices need a window; without one the salvage is not acknowledged, so a later launch tells
    // it.
    if (QMainWindow *window = m_windowController->window(); window && !notices.isEmpty()) {
        QVMWindowNotice::show(window, notices.join(QStringLiteral(" ")));
        // std::exchange lets the acknowledgment happen once per run, while each rebuilt window
        // shows the notice again because m_salvages is kept.
        if (!m_salvages.isEmpty() && !std::exchange(m_salvageAcknowledged, true))
            m_dependencies->acknowledgeSalvageReports();
    }
    m_windowController->showWindow();
    QMainWindow *window = m_windowController->window();
    if (!window)
        return;
    window->setWindowTitle(
        platform::format(QString::fromLatin1(kWindowTitleFormat), QVMUtils::getAppVersionFromBundle()));
    // Into the window's own application menu, above Quit, when it has one.
    QMenu *menu = window->menuBar()->findChild<QMenu *>(QString::fromLatin1(kApplicationMenuName));
    // When the bar has no menu with that object name, a menu with the application title is added.
    if (!menu)
        menu = window->menuBar()->addMenu(QString::fromLatin1(kApplicationMenuTitle));
    // In the language the new window speaks.
    m_checkForUpdatesMenuItem->setText(tr(kCheckForUpdatesTitle));
    QAction *quit = menu->findChild<QAction *>(QString::fromLatin1(kQuitActionName));
    // Placed before Quit only when Quit really is an action of this menu; otherwise the null
    // anchor appends it at the end.
    menu->insertAction(quit && menu->actions().contains(quit) ? quit : nullptr, m_checkForUpdatesMenuItem);
    // The controller is found through a window property, so only windows carrying it get the file
    // menu and the restored panels.
    if (auto *controller = qobject_cast<QVGeneralWindowController *>(
            window->property(QVGeneralWindowController::kWindowControllerProperty).value<QObject *>())) {
        controller->addFileMenu();
        controller->restorePanels(panels);
    }
    // Falls back to the primary screen when the window reports none.
    fitWindowToScreen(window, window->screen() ? window->screen() : QGuiApplication::primaryScreen());
}

QRect AppDelegate::fittedFrame(QRect frame, const QRect &available) {
    // Each axis only shrinks and then snaps to the area's left or top edge; a frame that fits is
    // returned unchanged, even if it sits partly outside. For example, 1600×900 at (100,50) in an
    // area of 1440×870 at (0,25) becomes 1440×870 at (0,25).
    if (frame.width() > available.width()) {
        frame.setWidth(available.width());
        frame.moveLeft(available.x());
    }
    if (frame.height() > available.height()) {
        frame.setHeight(available.height());
        frame.moveTop(available.y());
    }
    return frame;
}

void AppDelegate::fitWindowToScreen(QWidget *window, QScreen *screen) {
    // Without a screen there is no area to fit to: an all-zero one would
    // shrink the window to nothing.
    if (!window || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->geometry();
    // Width first and applied on its own, then height.
    const QRect widthFitted = fittedFrame(frame, QRect(available.x(), available.y(), available.width(),
                                                       std::max(frame.height(), available.height())));
    // setGeometry is called only when a pass changed the frame, so a window that already fits is
    // not touched.
    if (widthFitted != frame)
        window->setGeometry(widthFitted);
    const QRect fitted = fittedFrame(widthFitted, available);
    if (fitted != widthFitted)
        window->setGeometry(fitted);
}

void AppDelegate::updateAppLanguage() {
    // The window is rebuilt in the new language, then the language defaults are set again and
    // their backend refresh waits on QVMFirstFrame.
    loadMainWindow();
    initialDefaultRealmValue();
    m_dependencies->getCrossPromoConfig();
}

void AppDelegate::applicationDidBecomeActive() {
    // Only a failure is handled here, and only by logging it.
    m_dependencies->getUserProfile([](const platform::Error &error) {
        DevLogger::logError(error, QString::fromLatin1(kProfileFailureMessage));
    });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    // With no visible window, the main window is shown and true tells the caller the reopen was
    // handled; with one visible, nothing is done and false is returned.
    if (!hasVisibleWindows && m_windowController)
        m_windowController->showWindow();
    return !hasVisibleWindows;
}

void AppDelegate::activateMainWindow() {
    QMainWindow *window = m_windowController ? m_windowController->window() : nullptr;
    // A hidden window is shown first; the steps below then restore it from minimized, raise it and
    // focus it.
    applicationShouldHandleReopen(window && window->isVisible());
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void AppDelegate::applicationWillTerminate() {
    // The flush below runs the event loop: a call handed over meanwhile must not open a box in it.
    QVMServicesMenu &services = QVMServicesMenu::sharedInstance();
    // Calls queued behind a box run now, before the flush, and new calls are refused until the
    // guard clears the flag.
    services.setQuitting(true);
    // The guard clears the quitting flag when this function returns, by any path.
    const auto resume = qScopeGuard([&services] { services.setQuitting(false); });
    m_dependencies->trackEvent(QString::fromLatin1(QVAnalyticsManager::kCategoryApp),
                               QString::fromLatin1(QVAnalyticsManager::kActionAppClose),
                               {{QString::fromLatin1(QVAnalyticsManager::kParamSource), m_source}});
    // The event above must leave before the process ends; the flush has its own time limit.
    m_dependencies->flushAnalytics();
    // A crash or a lost -wal after this loses nothing of the history.
    if (m_storeOpened)
        m_dependencies->checkpointStore();
}

void AppDelegate::attachToApplication(QGuiApplication *application) {
    // Only becoming active triggers work; every other state change is ignored.
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
}

// Asked for by the user, so a copy without a feed says it cannot check.
void AppDelegate::checkForUpdates() {
    // A false result shows the no-feed notice with no link.
    if (!m_dependencies->checkForUpdates())
        m_dependencies->showNotice(QString::fromLatin1(kCheckForUpdatesTitle),
                                   QString::fromLatin1(kNoFeedText), QUrl());
}

void AppDelegate::observeRatingPrompt() {
    // Each notification name is paired with a member function. The handler is a copy of that
    // pointer-to-member, called through the QPointer so that a notification after destruction does
    // nothing.
    const std::pair<const char *, void (AppDelegate::*)()> observers[] = {
        {kDidPromptForRating, &AppDelegate::iRateDidPromptForRating},
        {kUserDidAttemptToRateApp, &AppDelegate::iRateUserDidAttemptToRateApp},
        {kUserDidDeclineToRateApp, &AppDelegate::iRateUserDidDeclineToRateApp},
        {kUserDidRequestReminderToRateApp, &AppDelegate::iRateUserDidRequestReminderToRateApp},
    };
    QPointer<AppDelegate> self(this);
    for (const auto &[name, method] : observers) {
        const auto handler = method;
        m_observers.append(m_dependencies->observe(QString::fromLatin1(name), [self, handler] {
            if (self)
                (self.data()->*handler)();
        }));
    }
}

void AppDelegate::sendRateEvent(const char *action) {
    m_dependencies->trackEvent(QString::fromLatin1(QVAnalyticsManager::kCategoryRateAlert),
                               QString::fromLatin1(action), {});
}

void AppDelegate::iRateDidPromptForRating() {
    sendRateEvent(kActionRateShown);
}

void AppDelegate::iRateUserDidAttemptToRateApp() {
    sendRateEvent(kActionRateClick);
}

void AppDelegate::iRateUserDidDeclineToRateApp() {
    sendRateEvent(kActionRateCancel);
}

void AppDelegate::iRateUserDidRequestReminderToRateApp() {
    sendRateEvent(kActionRateNotNow);
    // Asking for a reminder also sets the prompt's event count back to 0, when a prompt exists.
    if (const auto prompt = m_dependencies->ratingPrompt())
        prompt->setEventCount(0);
}

void AppDelegate::showUpdateNotice(const QString &version, const QUrl &downloadPage) {
    // The notice shows the new version beside the running one, with the download page as its link.
    m_dependencies->showNotice(
        QString::fromLatin1(kUpdateTitle),
        platform::format(QString::fromLatin1(kUpdateFormat), version, QVMUtils::getAppVersionFromBundle()),
        downloadPage);
}
