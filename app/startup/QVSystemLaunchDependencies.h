/*
 * Declares the concrete launch dependencies that the launch sequence calls through
 * QVLaunchDependencies, together with the keys, identifiers and titles that their implementation
 * uses.
 */
#pragma once

#include "startup/QVLaunchDependencies.h"

// The application's launch dependencies: the shared services themselves.
class QVSystemLaunchDependencies : public QVLaunchDependencies {
public:
    // Defaults key that lazyFirebase registers as true before the crash reporter is created.
    static constexpr const char *kCrashOnExceptionsKey = "NSApplicationCrashOnExceptions";
    // This and kMainWindowIdentifier tell the interface factory which main window controller to
    // build.
    static constexpr const char *kMainStoryboard = "Main";
    static constexpr const char *kMainWindowIdentifier = "QVGeneralWindowController";
    // Title of the extra button that showNotice adds when a link is valid.
    static constexpr const char *kOpenLinkTitle = "Download";

    void configureRatingPrompt() override;
    std::shared_ptr<QVMRatingPrompt> ratingPrompt() override;
    void configureScreenArbiter() override;
    void initializeProductAnalytics() override;
    // The returned path is filled even when opening the store fails.
    QVStoreOpening migrationRealm() override;
    void acknowledgeSalvageReports() override;
    // Writes into *memoryOnly whether settings are kept only in memory, and returns the unreadable
    // file's path.
    QString unreadableSettingsFile(bool *memoryOnly) override;
    // Holds offline engine loads that releaseOfflineEngine later releases.
    void createOfflineBridge() override;
    void releaseOfflineEngine() override;
    void initializeDefaultLanguages() override;
    void refreshDefaultLanguages() override;
    void addService() override;
    void initializeTracking() override;
    // This step and startObservingShortcuts defer their work until the first frame is drawn.
    void lazyRemoteNotifications() override;
    void lazyFirebase() override;
    void getRemoteSettings(bool launch) override;
    void startObservingShortcuts() override;
    void applyStoredInterfaceLanguage() override;
    std::unique_ptr<QVMainWindowHandle> makeMainWindowController(platform::Error *error) override;
    QString installationIdentifier() override;
    platform::NotificationCenter::Token observe(const QString &name, std::function<void()> block) override;
    void removeObserver(platform::NotificationCenter::Token token) override;
    void trackEvent(const QString &category, const QString &action, const QVariantMap &params) override;
    QUrl documentsDirectory() override;
    bool hasAuthToken() override;
    void updateShowRegistrationOfferFlag() override;
    void setCustomVariables() override;
    void observeUpdateAvailable(std::function<void(const QString &, const QUrl &)> block) override;
    void getCrossPromoConfig() override;
    bool checkForUpdates() override;
    // Only failures are passed to the callback.
    void getUserProfile(ProfileFailure failure) override;
    void flushAnalytics() override;
    void checkpointStore() override;
    void showNotice(const QString &title, const QString &text, const QUrl &link) override;
    void showBlockingAlert(const QString &title, const QString &text) override;
};
