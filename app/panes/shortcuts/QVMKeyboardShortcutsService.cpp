/*
 * Keeps the program's global keyboard shortcuts registered with one backend and runs what they
 * trigger. The backend is the X11 one when usable; otherwise a desktop-settings backend is used,
 * which a portal backend replaces if the portal probe reports it available. The shortcut list and
 * its on/off flags follow the user defaults through defaultsChanged, and the backend receives
 * shortcuts only between startObserving and stopObserving. The two actions translate a copied web
 * address and open the status-item translator with the selected text. Their failures are reported
 * through the desktop notifier, or through an error alert where no notification service exists.
 */
#include "QVMKeyboardShortcutsService.h"

#include "panes/popover/QVMGenaralPopoverViewController.h"
#include "panes/popover/QVMStatusItem.h"
#include "panes/popover/QVMTrayPopoverInstaller.h"

#include "core/DevLog.h"
#include "core/localization/QVLocalizedString.h"
#include "core/settings/QVSettingsService.h"
#include "platform/UserDefaults.h"
#include "services/network/QVRequestManager.h"
#include "services/push/QVDesktopNotifier.h"
#include "services/shortcuts/QVMDesktopSettingsShortcutBackend.h"
#include "services/shortcuts/QVMHandOverText.h"
#include "services/shortcuts/QVMPortalShortcutBackend.h"
#include "services/shortcuts/QVMServicesMenu.h"
#include "services/shortcuts/QVMX11ShortcutBackend.h"
#include "ui/foundation/QVMLinkOpener.h"
#include "ui/foundation/QVMUtils.h"

#include <QGuiApplication>
#include <QUrl>

QVMKeyboardShortcutsService &QVMKeyboardShortcutsService::sharedInstance() {
    // A function-local static: it is created on the first call and the same object is returned
    // afterwards.
    static QVMKeyboardShortcutsService *service = new QVMKeyboardShortcutsService;
    return *service;
}

QVMKeyboardShortcutsService::QVMKeyboardShortcutsService()
    : m_handOver(new QVMHandOverText(this)),
      m_notifier([this](const QString &title, const QString &body) { notifyOrAlert(title, body); }) {
    registerDefaults();
}

QVMKeyboardShortcutsService::~QVMKeyboardShortcutsService() = default;

QVDesktopNotifier &QVMKeyboardShortcutsService::desktopNotifier() {
    if (!m_desktop)
        m_desktop = std::make_unique<QVDesktopNotifier>();
    return *m_desktop;
}

void QVMKeyboardShortcutsService::setNotificationBus(QDBusConnection bus) {
    // This replaces any notifier already created, so later notices go over the given bus.
    m_desktop = std::make_unique<QVDesktopNotifier>(std::move(bus));
}

void QVMKeyboardShortcutsService::notifyOrAlert(const QString &title, const QString &body) {
    QPointer<QVMKeyboardShortcutsService> self(this);
    // The alert path needs no service object. Only the notification path goes through self, which
    // is checked because the answer arrives later.
    desktopNotifier().canShowNotifications([self, title, body](bool shown) {
        // A desktop without a notification service would show nothing: the program says it itself.
        if (!shown)
            QVMUtils::showErrorAlertWithMessage(body);
        else if (self)
            self->desktopNotifier().showAlert(title, body);
    });
}

void QVMKeyboardShortcutsService::registerDefaults() {
    // These are the fallback values: both kinds of shortcut are enabled, and the custom shortcut
    // falls back to kDefaultCustomShortcut.
    QVMUtils::sharedDefaults().registerDefaults(
        {{QLatin1String(kCustomShortcut), QLatin1String(kDefaultCustomShortcut)},
         {QLatin1String(kCustomShortcutEnabled), true},
         {QLatin1String(kHardcodedShortcutEnabled), true}});
}

bool QVMKeyboardShortcutsService::isWaylandSession() {
    // Either check is enough: an X11 platform plugin running inside a session whose
    // XDG_SESSION_TYPE is "Wayland" still counts as Wayland.
    return QGuiApplication::platformName() == QLatin1String("wayland") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
               0;
}

void QVMKeyboardShortcutsService::startObserving() {
    startObserving(QDBusConnection::sessionBus());
}

void QVMKeyboardShortcutsService::startObserving(QDBusConnection bus) {
    registerDefaults();
    // The backend is chosen only once; later calls reuse it.
    if (!m_backend) {
        if (QVMX11ShortcutBackend::isUsable()) {
            setBackend(new QVMX11ShortcutBackend);
        } else {
            setBackend(new QVMDesktopSettingsShortcutBackend);
            QPointer<QVMKeyboardShortcutsService> self(this);
            // The probe answers asynchronously. The portal replaces the current backend only if
            // the service still exists and the backend is still the desktop-settings one, so a
            // backend set in the meantime is kept.
            QVMPortalShortcutBackend::probe(bus, [self, bus](bool available) {
                if (self && available && self->m_backend &&
                    self->m_backend->kind() == QVMGlobalShortcutBackend::Kind::DesktopSettings)
                    self->setBackend(new QVMPortalShortcutBackend(bus));
            });
        }
    }
    QVMServicesMenu &menu = QVMServicesMenu::sharedInstance();
    // These go through sharedInstance() rather than capturing this, so the menu never holds a
    // pointer to the service.
    menu.translateWebPageAction = [] { sharedInstance().translateWebPagePasteboardUrl(); };
    menu.showAgentAction = [] { sharedInstance().showAgent(); };
    // The flag keeps repeated starts from connecting to the defaults signal more than once.
    if (!m_observing) {
        m_observing = true;
        m_defaultsConnection = connect(&QVMUtils::sharedDefaults(), &platform::UserDefaults::changed, this,
                                       &QVMKeyboardShortcutsService::defaultsChanged);
    }
    m_customEnabled = QVMUtils::sharedDefaults().boolForKey(QLatin1String(kCustomShortcutEnabled));
    m_hardcodedEnabled = QVMUtils::sharedDefaults().boolForKey(QLatin1String(kHardcodedShortcutEnabled));
    apply();
}

void QVMKeyboardShortcutsService::stopObserving() {
    disconnect(m_defaultsConnection);
    m_observing = false;
    // An empty list releases the keys, but the backend itself is kept for a later startObserving.
    if (m_backend)
        m_backend->setShortcuts({});
}

void QVMKeyboardShortcutsService::setBackend(QVMGlobalShortcutBackend *backend) {
    if (m_backend == backend)
        return;
    // The service owns its backend, so the old one is deleted. Clearing m_announced lets conflicts
    // on the new backend be announced again.
    delete m_backend;
    m_backend = backend;
    m_announced.clear();
    if (backend) {
        backend->setParent(this);
        connect(backend, &QVMGlobalShortcutBackend::activated, this, &QVMKeyboardShortcutsService::runAction);
        connect(backend, &QVMGlobalShortcutBackend::stateChanged, this,
                &QVMKeyboardShortcutsService::backendStateChanged);
        // Shortcuts reach the new backend only while observing; otherwise the next startObserving
        // sends them.
        if (m_observing)
            apply();
    }
    // This is emitted even when the backend is cleared, so status views refresh.
    emit stateChanged();
}

void QVMKeyboardShortcutsService::defaultsChanged(const QString &key) {
    if (key == QLatin1String(kCustomShortcutEnabled))
        setCustomShortcutEnabled(QVMUtils::sharedDefaults().boolForKey(key));
    else if (key == QLatin1String(kHardcodedShortcutEnabled))
        setHardcodedShortcutEnabled(QVMUtils::sharedDefaults().boolForKey(key));
    else if (key == QLatin1String(kCustomShortcut))
        apply();
}

void QVMKeyboardShortcutsService::setCustomShortcutEnabled(bool enabled) {
    m_customEnabled = enabled;
    apply();
}

void QVMKeyboardShortcutsService::setHardcodedShortcutEnabled(bool enabled) {
    m_hardcodedEnabled = enabled;
    apply();
}

QKeySequence QVMKeyboardShortcutsService::customShortcut() const {
    const QVariant stored = QVMUtils::sharedDefaults().objectForKey(QLatin1String(kCustomShortcut));
    const QKeySequence keys = stored.typeId() == QMetaType::QString
                                  ? QKeySequence::fromString(stored.toString(), QKeySequence::PortableText)
                                  : QKeySequence();
    // A stored value counts as usable only if it is a string that parses to exactly one key chord
    // with a known key that has an X11 keysym. For example, an empty string or a two-chord
    // sequence such as "Ctrl+A, Ctrl+B" falls back to the default.
    const bool readable = keys.count() == 1 && keys[0].key() != Qt::Key_unknown &&
                          QVMX11ShortcutBackend::keysymForKey(keys[0].key()) != 0;
    if (readable)
        return keys;
    // std::exchange returns the old flag, so the message is logged only the first time per
    // service.
    if (!std::exchange(m_loggedUnreadable, true))
        DevLog(QStringLiteral("[shortcuts] the stored custom shortcut is unreadable: using %@"),
               QString::fromLatin1(kDefaultCustomShortcut));
    return QKeySequence::fromString(QLatin1String(kDefaultCustomShortcut), QKeySequence::PortableText);
}

QList<QVMGlobalShortcutBackend::Shortcut> QVMKeyboardShortcutsService::activeShortcuts() const {
    QList<QVMGlobalShortcutBackend::Shortcut> list;
    // The custom shortcut and the hard-coded web-page shortcut run the same action (see
    // runAction); they differ only in their keys.
    if (m_customEnabled)
        list.append({QLatin1String(kIdCustom), customShortcut(), tr("Translate the copied web page")});
    if (m_hardcodedEnabled) {
        list.append(
            {QLatin1String(kIdTranslateWebPage),
             QKeySequence::fromString(QLatin1String(kTranslateWebPageLeft), QKeySequence::PortableText),
             tr("Translate the copied web page")});
        list.append({QLatin1String(kIdShowAgent),
                     QKeySequence::fromString(QLatin1String(kShowAgentKeys), QKeySequence::PortableText),
                     tr("Open the translator with the copied text")});
    }
    return list;
}

void QVMKeyboardShortcutsService::apply() {
    if (m_backend && m_observing)
        m_backend->setShortcuts(activeShortcuts());
    emit stateChanged();
}

QStringList QVMKeyboardShortcutsService::conflictLines() const {
    QStringList lines;
    if (!m_backend)
        return lines;
    const QStringList conflicts = m_backend->conflicts();
    // Only shortcuts that are currently active are checked, so a disabled shortcut is never
    // reported as taken. The custom shortcut uses its own message; both messages receive the keys
    // in native text.
    for (const QVMGlobalShortcutBackend::Shortcut &shortcut : activeShortcuts())
        if (conflicts.contains(shortcut.id))
            lines.append((shortcut.id == QLatin1String(kIdCustom) ? tr(kCustomTaken) : tr(kFixedTaken))
                             .arg(shortcut.keys.toString(QKeySequence::NativeText)));
    return lines;
}

QString QVMKeyboardShortcutsService::statusText() const {
    if (!m_backend)
        return tr("No global shortcuts yet");
    return tr("Active: %1").arg(QVMGlobalShortcutBackend::kindDescription(m_backend->kind()));
}

void QVMKeyboardShortcutsService::backendStateChanged() {
    // Each conflict is announced once, all those found together in one notice; the shortcuts tab
    // keeps showing them.
    QStringList fresh;
    for (const QString &line : conflictLines())
        if (!std::exchange(m_announced, m_announced + QSet<QString>{line}).contains(line))
            fresh.append(line);
    if (!fresh.isEmpty())
        announceHeldKeys(fresh);
    emit stateChanged();
}

// Found at start, when nobody pressed anything: never a box, which would hold the start up.
void QVMKeyboardShortcutsService::announceHeldKeys(const QStringList &lines) {
    QPointer<QVMKeyboardShortcutsService> self(this);
    // With a notification service, all the lines go into one notification titled with the
    // application name; otherwise they are only logged.
    desktopNotifier().canShowNotifications([self, lines](bool shown) {
        if (!self)
            return;
        if (shown) {
            self->desktopNotifier().showAlert(QString::fromLatin1(QVDesktopNotifier::kApplicationName),
                                              lines.join(QLatin1Char('\n')));
            DevLog(QStringLiteral("[shortcuts] held keys told in a desktop notification"));
        } else {
            DevLog(QStringLiteral("[shortcuts] no desktop notifications here; the shortcuts tab says: %@"),
                   lines.join(QStringLiteral("; ")));
        }
    });
}

void QVMKeyboardShortcutsService::notify(const QString &body) {
    if (m_notifier)
        m_notifier(QString::fromLatin1(QVDesktopNotifier::kApplicationName), body);
}

void QVMKeyboardShortcutsService::runAction(const QString &id) {
    // Any other id is ignored.
    if (id == QLatin1String(kIdShowAgent))
        showAgent();
    else if (id == QLatin1String(kIdCustom) || id == QLatin1String(kIdTranslateWebPage))
        translateWebPagePasteboardUrl();
}

void QVMKeyboardShortcutsService::translateWebPagePasteboardUrl() {
    // A reader installed in m_clipboardReader takes precedence over the hand-over object's
    // clipboard text.
    const QString text = (m_clipboardReader ? m_clipboardReader() : m_handOver->clipboardText()).trimmed();
    if (QVMLinkOpener::webAddress(text).isEmpty()) {
        notify(tr(kNoWebAddress));
        return;
    }
    translateWebPageWithUrlString(text);
}

void QVMKeyboardShortcutsService::translateWebPageWithUrlString(const QString &urlString) {
    // As the main window's web-page button says it: a page is translated only online.
    if (!QVMUtils::isNetworkAvailable()) {
        DevLog(QStringLiteral("[shortcuts] no network: the web page is not sent"));
        QVMUtils::showErrorAlertWithMessage(QVLocalizedString(QString::fromLatin1(kNoInternetKey)));
        return;
    }
    // The page is translated between the source and target languages of the default settings.
    const QVTranslateSettings record = QVSettingsService::defaultSettings();
    QPointer<QVMKeyboardShortcutsService> self(this);
    QVRequestManager::instance().translateWebPageWithUrlString(
        urlString, record.languageFrom().localeIdentifier(), record.languageTo().localeIdentifier(),
        [self](const QString &address) {
            const QUrl page(address, QUrl::StrictMode);
            // Only an address that parses strictly as a web address and that the opener reports as
            // opened counts as success; any other outcome leads to a notice.
            if (QVMLinkOpener::isWebAddress(page) &&
                QVMLinkOpener::openQuietly(page) == QVMLinkOpener::Outcome::Opened)
                return;
            DevLog(QStringLiteral("[shortcuts] the translated page could not be opened"));
            if (self)
                self->notify(tr("The translated page cannot be opened"));
        },
        [self](const platform::Error &error) {
            if (self)
                self->notify(
                    tr("The web page could not be translated: %1").arg(error.localizedDescription()));
        });
}

void QVMKeyboardShortcutsService::showAgent() {
    presentWaitingStatusItem();
    // Wayland gives another program's selection only to the focused program.
    const QString text = m_reader ? m_reader() : m_handOver->textToTranslate(!isWaylandSession());
    if (!text.isEmpty()) {
        showAgentForText(text);
        return;
    }
    // On Wayland the user may have highlighted text we cannot read: open with the hint.
    if (!isWaylandSession())
        return;
    QVMStatusItem::sharedInstance().showStatusItemWindow();
    if (m_statusItemController)
        m_statusItemController->showMessage(tr(kWaylandHint));
}

void QVMKeyboardShortcutsService::showAgentForText(const QString &text) {
    presentWaitingStatusItem();
    QVMStatusItem::sharedInstance().showStatusItemWindow();
    // Without a status-item controller, the window opens but nothing is translated.
    if (m_statusItemController)
        m_statusItemController->translateWithText(text);
}
