/*
 * Test doubles for the application's launch. RecordingDependencies stands in for every launch
 * dependency and appends one line per call to a shared QStringList, so a test can check which
 * steps ran and in what order. Its public fields steer the answers (a failing window, an auth
 * token, an update feed, a store opening) and keep the callbacks it is handed, so a test can fire
 * them later. Each window it makes is a RecordingWindow that writes its show and close calls to
 * the same list, so that list must outlive both the dependencies and the windows.
 */
#pragma once

#include "app/core/RecordingCrashReporter.h"
#include "startup/AppDelegate.h"
#include "startup/QVLaunchDependencies.h"
#include "ui/foundation/QVMInterfaceHooks.h"
#include "ui/window/QVMWindowNotice.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>

#include <memory>

namespace launchtest {

// The line telling a notice in the main window's status bar, if any.
inline QLabel *noticeLine(const AppDelegate &delegate) {
    // No step is checked for null, so a window controller must already exist. The result is null
    // when the status bar holds no label with the notice's object name.
    return delegate.windowController()->window()->statusBar()->findChild<QLabel *>(QVMWindowNotice::kObjectName);
}

// A main window that says when it is shown and closed.
class RecordingWindow : public QVMainWindowHandle {
public:
    // The call list is borrowed and not owned. The number tells this window's lines apart from
    // those of other windows.
    RecordingWindow(QStringList *calls, int number) : m_calls(calls), m_number(number) {
        m_window = new QMainWindow;
        m_window->setGeometry(100, 100, 400, 300);
    }
    // The QPointer turns null if the window was destroyed elsewhere, and deleting null does
    // nothing.
    ~RecordingWindow() override { delete m_window; }
    QMainWindow *window() const override { return m_window; }
    void showWindow() override {
        m_calls->append(QStringLiteral("showWindow %1").arg(m_number));
        m_window->show();
    }
    void close() override {
        m_calls->append(QStringLiteral("close %1").arg(m_number));
        m_window->close();
    }

private:
    QStringList *m_calls;
    int m_number;
    QPointer<QMainWindow> m_window;
};

// A rating prompt that only counts the events it is given and never prompts.
class RecordingPrompt : public QVMRatingPrompt {
public:
    // Every event adds one, whichever flag it carries.
    void logEvent(bool) override { ++count; }
    quint64 eventCount() const override { return count; }
    void setEventCount(quint64 value) override { count = value; }
    void promptIfAllCriteriaMet() override {}
    quint64 count = 0;
};

// Every launch dependency as a line in `calls`, in the order made.
class RecordingDependencies : public QVLaunchDependencies {
public:
    explicit RecordingDependencies(QStringList *calls) : calls(calls) {}

    void configureRatingPrompt() override { record("configureRatingPrompt"); }
    std::shared_ptr<QVMRatingPrompt> ratingPrompt() override { return prompt; }
    void configureScreenArbiter() override { record("configureScreenArbiter"); }
    void initializeProductAnalytics() override { record("initializeProductAnalytics"); }
    QVStoreOpening migrationRealm() override {
        record("migrationRealm");
        // With no opening set, the launch gets a default-constructed QVStoreOpening.
        return opening ? opening() : QVStoreOpening{};
    }
    void acknowledgeSalvageReports() override { record("acknowledgeSalvageReports"); }
    // Unlike the other calls, this one is not recorded. The caller must pass a non-null flag, and
    // an empty returned path means no settings file was unreadable.
    QString unreadableSettingsFile(bool *memoryOnly) override {
        *memoryOnly = settingsInMemoryOnly;
        return unreadableSettings;
    }
    void createOfflineBridge() override { record("createOfflineBridge"); }
    void initializeDefaultLanguages() override { record("initializeDefaultLanguages"); }
    void refreshDefaultLanguages() override { record("refreshDefaultLanguages"); }
    void addService() override { record("addService"); }
    void initializeTracking() override { record("initializeTracking"); }
    void lazyRemoteNotifications() override { record("lazyRemoteNotifications"); }
    void lazyFirebase() override { record("lazyFirebase"); }
    void getRemoteSettings(bool launch) override {
        record(launch ? "getRemoteSettings launch" : "getRemoteSettings");
    }
    void startObservingShortcuts() override { record("startObservingShortcuts"); }
    void applyStoredInterfaceLanguage() override { record("applyStoredInterfaceLanguage"); }
    // The window is recorded before the failure check, so a failed creation still shows in the
    // list. The numbers count up from one over the life of the dependencies: a second window logs
    // "showWindow 2".
    std::unique_ptr<QVMainWindowHandle> makeMainWindowController(platform::Error *error) override {
        record("makeMainWindowController");
        if (failWindow) {
            *error = platform::Error(QStringLiteral("test"), 1, QStringLiteral("no window"));
            return nullptr;
        }
        return std::make_unique<RecordingWindow>(calls, ++windows);
    }
    QString installationIdentifier() override {
        record("installationIdentifier");
        return QStringLiteral("uuid-1");
    }
    // The map the notification carries is dropped, and the block runs with no arguments.
    platform::NotificationCenter::Token observe(const QString &name, std::function<void()> block) override {
        record("observe " + name);
        return platform::NotificationCenter::defaultCenter().addObserver(
            name, [block = std::move(block)](const QVariantMap &) { block(); });
    }
    void removeObserver(platform::NotificationCenter::Token token) override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    // QVariantMap iterates in key order. For category "launch", action "start" and params {b: x,
    // a: 1}, the line is "event launch/start {a=1,b=x}".
    void trackEvent(const QString &category, const QString &action, const QVariantMap &params) override {
        QStringList pairs;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            pairs << it.key() + "=" + it.value().toString();
        record(QStringLiteral("event %1/%2 {%3}").arg(category, action, pairs.join(',')));
    }
    QUrl documentsDirectory() override {
        record("documentsDirectory");
        return QUrl::fromLocalFile(QStringLiteral("/home/user/Documents/"));
    }
    bool hasAuthToken() override {
        record("hasAuthToken");
        return token;
    }
    void updateShowRegistrationOfferFlag() override { record("updateShowRegistrationOfferFlag"); }
    void setCustomVariables() override { record("setCustomVariables"); }
    void observeUpdateAvailable(std::function<void(const QString &, const QUrl &)> block) override {
        record("observeUpdateAvailable");
        // Kept so the test can announce an update later. Each call replaces the block held before.
        updateAvailable = std::move(block);
    }
    void releaseOfflineEngine() override { record("releaseOfflineEngine"); }
    void getCrossPromoConfig() override { record("getCrossPromoConfig"); }
    bool checkForUpdates() override {
        record("checkForUpdates");
        return hasUpdateFeed;
    }
    void getUserProfile(ProfileFailure failure) override {
        record("getUserProfile");
        // Kept for the test to call. Each new call replaces the failure held before.
        profileFailure = std::move(failure);
    }
    void flushAnalytics() override { record("flushAnalytics"); }
    void checkpointStore() override { record("checkpointStore"); }
    void showNotice(const QString &title, const QString &text, const QUrl &link) override {
        record("showNotice " + title);
        notices.append({title, text, link});
    }
    void showBlockingAlert(const QString &title, const QString &text) override {
        record("showBlockingAlert " + title);
        // A blocking alert lands in notices with an empty link, so only the call line tells it
        // apart from a plain notice.
        notices.append({title, text, QUrl()});
    }

    struct Notice {
        QString title, text;
        QUrl link;
    };

    void record(const QString &call) { calls->append(call); }

    QStringList *calls;
    std::function<QVStoreOpening()> opening;
    bool failWindow = false;
    QString unreadableSettings;
    bool settingsInMemoryOnly = false;
    bool hasUpdateFeed = true;
    bool token = false;
    int windows = 0;
    // The same prompt is returned on every call, so a test can read its count after the launch.
    std::shared_ptr<RecordingPrompt> prompt = std::make_shared<RecordingPrompt>();
    std::function<void(const QString &, const QUrl &)> updateAvailable;
    ProfileFailure profileFailure;
    QList<Notice> notices;
};

} // namespace launchtest
