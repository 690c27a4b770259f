/*
 * Implements each launch step by forwarding to the program's shared services and singletons. Most
 * methods are a single call. migrationRealm configures and opens the default object store and
 * reports its path and pending salvage reports. makeMainWindowController wraps the factory-built
 * window controller in an owning handle. Two steps wait for the first drawn frame. Errors from
 * void steps go to logIfFailed and are logged, not returned, so launch carries on past them.
 */
#include "startup/QVSystemLaunchDependencies.h"

#include "core/DevLog.h"
#include "core/DevLogger.h"
#include "core/QVScreenPresentManager.h"
#include "core/localization/DJLocalizationSystem.h"
#include "core/localization/QVLocalizedString.h"
#include "core/localization/QVQtCatalogues.h"
#include "core/settings/QVAuthService.h"
#include "core/settings/QVSettingsService.h"
#include "core/settings/QVTranslateSettings.h"
#include "platform/AppPaths.h"
#include "platform/CrashReporter.h"
#include "platform/UserDefaults.h"
#include "services/QVAuthRequestManager.h"
#include "services/analytics/QVAnalyticsManager.h"
#include "services/languages/QVLanguageService.h"
#include "services/offline/QVMSynaptraService.h"
#include "services/packages/QVPackageWatch.h"
#include "services/push/QVPushNotificationController.h"
#include "startup/AppDelegate.h"
#include "startup/QVConfigurationCalls.h"
#include "startup/QVLaunchHooks.h"
#include "startup/QVStoreMigration.h"
#include "ui/foundation/QVMInterfaceFactory.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"
#include "ui/window/QVGeneralWindowController.h"
#include "ui/window/QVMFirstFrame.h"

#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Owns the controller and forwards each handle call to it; the controller is destroyed with the
// handle.
class GeneralWindowHandle : public QVMainWindowHandle {
public:
    explicit GeneralWindowHandle(QVGeneralWindowController *controller) : m_controller(controller) {}
    QMainWindow *window() const override { return m_controller->window(); }
    void showWindow() override { m_controller->showWindow(); }
    void close() override { m_controller->close(); }

private:
    std::unique_ptr<QVGeneralWindowController> m_controller;
};

// Logs only when the error is set, labeled with the step's name.
void logIfFailed(const platform::Error &error, const char *message) {
    if (error)
        DevLogger::logError(error, QString::fromLatin1(message));
}

} // namespace

// ratingPrompt() reads back what is stored here in the shared interface hooks.
void QVSystemLaunchDependencies::configureRatingPrompt() {
    QVMInterfaceHooks::shared().ratingPrompt = QVConfigurationCalls::ratingPrompt();
}

std::shared_ptr<QVMRatingPrompt> QVSystemLaunchDependencies::ratingPrompt() {
    return QVMInterfaceHooks::shared().ratingPrompt;
}

void QVSystemLaunchDependencies::configureScreenArbiter() {
    QVScreenPresentManager::shared().setScreenMode(AppDelegate::kScreenMode);
    QVScreenPresentManager::shared().setScreenType(AppDelegate::kScreenType);
}

// Calling shared() is enough to construct the manager.
void QVSystemLaunchDependencies::initializeProductAnalytics() {
    // The manager's product sink is created with kProductAnalyticsKey.
    QVAnalyticsManager::shared();
}

// The path is set before the error check, so a failed opening still reports where the store
// belongs: the configured path, or default.sqlite in the state directory when none is configured.
// On success it becomes the open store's own path.
QVStoreOpening QVSystemLaunchDependencies::migrationRealm() {
    QVStoreOpening opening;
    opening.error = QVStoreConfiguration::configureDefaultStore(QVStoreMigration::migrationBlock());
    const QString configured = QVStoreConfiguration::defaultConfiguration().path;
    opening.path = configured.isEmpty()
                       ? QDir(platform::AppPaths::state()).filePath(QStringLiteral("default.sqlite"))
                       : configured;
    if (opening.error)
        return opening;
    const platform::ObjectStore store = platform::ObjectStore::defaultStore();
    opening.path = store.path();
    opening.salvages = store.pendingSalvageReports();
    return opening;
}

void QVSystemLaunchDependencies::acknowledgeSalvageReports() {
    logIfFailed(platform::ObjectStore::defaultStore().acknowledgeSalvageReports(),
                "acknowledgeSalvageReports");
}

// memoryOnly must not be null; it is written on every call.
QString QVSystemLaunchDependencies::unreadableSettingsFile(bool *memoryOnly) {
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    *memoryOnly = defaults.isMemoryOnly();
    return defaults.unreadableFile();
}

void QVSystemLaunchDependencies::createOfflineBridge() {
    // Says once, at start, when no backend is configured and translation is offline.
    QVMUtils::isNetworkAvailable();
    // Loads held here stay held until releaseOfflineEngine releases them.
    QVMSynaptraService::sharedInstance().holdLoads();
    // Packages installed or lost while the program was closed are seen now, later ones as they come.
    QVPackageWatch::shared().start();
}

void QVSystemLaunchDependencies::releaseOfflineEngine() {
    QVMSynaptraService::sharedInstance().releaseLoads();
}

void QVSystemLaunchDependencies::initializeDefaultLanguages() {
    logIfFailed(QVLanguageService::initializeDefaultLanguages(), "initializeDefaultLanguages");
}

// The completion's result is ignored.
void QVSystemLaunchDependencies::refreshDefaultLanguages() {
    QVLanguageService::initializeDefaultLanguagesWithCompletion([](bool) {});
}

// Runs the step that the hook catalogue stored in QVLaunchHooks, under its name.
void QVSystemLaunchDependencies::addService() {
    QVLaunchHooks::run(QVLaunchHooks::shared().addService, "addService");
}

void QVSystemLaunchDependencies::initializeTracking() {
    QVAnalyticsManager::initializeTracking();
}

// Registering asks the session bus and waits for its answers: once the window is on the screen.
void QVSystemLaunchDependencies::lazyRemoteNotifications() {
    // The controller's registration is handed to QVMFirstFrame::whenDrawn instead of running here.
    QVMFirstFrame::whenDrawn([] { QVPushNotificationController::shared().lazyRemoteNotifications(); });
}

// Registered defaults apply only where no stored value exists.
void QVSystemLaunchDependencies::lazyFirebase() {
    // Registered, so a value the user stored still wins.
    QVMUtils::sharedDefaults().registerDefaults({{QString::fromLatin1(kCrashOnExceptionsKey), true}});
    // Calling shared() is enough to create the crash reporter.
    platform::CrashReporter::shared();
}

void QVSystemLaunchDependencies::getRemoteSettings(bool launch) {
    QVConfigurationCalls::getRemoteSettings(launch);
}

// Grabbing the keys waits for the X server's answers: once the window is on the screen.
void QVSystemLaunchDependencies::startObservingShortcuts() {
    QVMFirstFrame::whenDrawn([] {
        QVLaunchHooks::run(QVLaunchHooks::shared().startObservingShortcuts, "startObservingShortcuts");
    });
}

// An empty stored language leaves the localization system's current language in place.
void QVSystemLaunchDependencies::applyStoredInterfaceLanguage() {
    const QString language = QVMUtils::sharedDefaults().stringForKey(
        QString::fromLatin1(DJLocalizationSystem::kUserDefaultAppLanguage));
    if (!language.isEmpty())
        DJLocalizationSystem::shared().setLanguage(language);
    // Chosen before the application existed (the system's language), Qt's catalogues wait till now.
    QVQtCatalogues::follow(DJLocalizationSystem::shared().tableLanguage());
}

// On failure the result is null and *error holds what the factory reported; on success the handle
// owns the controller.
std::unique_ptr<QVMainWindowHandle>
QVSystemLaunchDependencies::makeMainWindowController(platform::Error *error) {
    auto *controller = QVMInterfaceFactory::shared().instantiateController<QVGeneralWindowController>(
        QString::fromLatin1(kMainStoryboard), QString::fromLatin1(kMainWindowIdentifier), nullptr, error);
    if (!controller)
        return nullptr;
    return std::make_unique<GeneralWindowHandle>(controller);
}

QString QVSystemLaunchDependencies::installationIdentifier() {
    return QVSettingsService::defaultSettings().uuid();
}

// The notification's payload is dropped; removeObserver needs the returned token.
platform::NotificationCenter::Token QVSystemLaunchDependencies::observe(const QString &name,
                                                                        std::function<void()> block) {
    return platform::NotificationCenter::defaultCenter().addObserver(
        name, [block = std::move(block)](const QVariantMap &) { block(); });
}

void QVSystemLaunchDependencies::removeObserver(platform::NotificationCenter::Token token) {
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void QVSystemLaunchDependencies::trackEvent(const QString &category, const QString &action,
                                            const QVariantMap &params) {
    QVAnalyticsManager::trackEventWithCategory(category, action, params);
}

// The trailing slash makes this a directory URL, so resolving "a.txt" against it gives a file
// inside Documents instead of replacing the last segment.
QUrl QVSystemLaunchDependencies::documentsDirectory() {
    return QUrl::fromLocalFile(platform::AppPaths::documents() + QLatin1Char('/'));
}

// Any non-empty token counts.
bool QVSystemLaunchDependencies::hasAuthToken() {
    return !QVAuthService::authToken().isEmpty();
}

void QVSystemLaunchDependencies::updateShowRegistrationOfferFlag() {
    logIfFailed(QVTranslateSettings::updateShowRegistrationOfferFlag(), "updateShowRegistrationOfferFlag");
}

void QVSystemLaunchDependencies::setCustomVariables() {
    QVAnalyticsManager::setCustomVariables();
}

void QVSystemLaunchDependencies::observeUpdateAvailable(
    std::function<void(const QString &, const QUrl &)> block) {
    QVConfigurationCalls::observeUpdateAvailable(std::move(block));
}

void QVSystemLaunchDependencies::getCrossPromoConfig() {
    QVConfigurationCalls::getCrossPromoConfig();
}

bool QVSystemLaunchDependencies::checkForUpdates() {
    return QVConfigurationCalls::checkForUpdates();
}

void QVSystemLaunchDependencies::getUserProfile(ProfileFailure failure) {
    // The success result is discarded, and only failures reach the caller.
    QVAuthRequestManager::getUserSuccess([](const QVariant &) {}, std::move(failure));
}

void QVSystemLaunchDependencies::flushAnalytics() {
    QVAnalyticsManager::shared().flush();
}

void QVSystemLaunchDependencies::checkpointStore() {
    logIfFailed(platform::ObjectStore::defaultStore().checkpoint(), "checkpointStore");
}

// The box is non-modal and deletes itself when closed. A valid link adds a button that opens it,
// and that button also closes the box like any accept-role button.
void QVSystemLaunchDependencies::showNotice(const QString &title, const QString &text, const QUrl &link) {
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Close);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    if (link.isValid()) {
        QPushButton *open = box->addButton(QString::fromLatin1(kOpenLinkTitle), QMessageBox::AcceptRole);
        QObject::connect(open, &QPushButton::clicked, [link] { QVMLinkOpener::open(link); });
    }
    box->show();
}

void QVSystemLaunchDependencies::showBlockingAlert(const QString &title, const QString &text) {
    // Shows the localized OK title on its button.
    QVMUtils::showAlertWithTitle(title, text, QVLocalizedString(QStringLiteral("_loc_button_ok")), {});
}
