/*
 * Shared fixture for the shortcut and Services tests. ShortcutsTest builds on the popover fixture,
 * installs the tray popover and the Services and shortcut hooks, and scripts the keyboard shortcut
 * service's selection, clipboard and notifier. TearDown puts back every singleton it touched, so
 * the next test finds no back end, no provider and no delegate. RecordingBackend stands in for a
 * global-shortcut back end that a test can drive by hand.
 */
#pragma once

#include "app/panes/popover/PopoverTestSupport.h"

#include "panes/shortcuts/QVMKeyboardShortcutsService.h"
#include "panes/shortcuts/QVMShortcutsInstaller.h"
#include "services/shortcuts/QVMServicesMenu.h"

namespace shortcutstest {

// Remembers every set of shortcuts it is given; conflicts are set by the test.
class RecordingBackend : public QVMGlobalShortcutBackend {
public:
    explicit RecordingBackend(Kind kind = Kind::X11KeyGrabs) : m_kind(kind) {}
    Kind kind() const override { return m_kind; }
    // Appends each set instead of replacing the last, so a test can see how often the service sent
    // its shortcuts.
    void setShortcuts(const QList<Shortcut> &shortcuts) override { sets.append(shortcuts); }
    // Reports the given ids as conflicts through the base class, as when another program holds
    // those keys.
    void holdElsewhere(const QStringList &ids) { setConflicts(ids); }
    // Emits activated, as a real key press would.
    void press(const QString &id) { emit activated(id); }
    // Describes only the most recent set, one id=keys entry per shortcut in portable text; empty
    // before setShortcuts has been called.
    QStringList boundKeys() const {
        QStringList keys;
        if (!sets.isEmpty())
            for (const Shortcut &shortcut : sets.last())
                keys.append(shortcut.id + "=" + shortcut.keys.toString(QKeySequence::PortableText));
        return keys;
    }
    QList<QList<Shortcut>> sets;

private:
    Kind m_kind;
};

// The popover fixture with the Services and shortcut hooks installed, the
// shortcut service on a recording back end, its selection and notices scripted.
class ShortcutsTest : public popovertest::PopoverTest {
protected:
    void SetUp() override {
        popovertest::PopoverTest::SetUp();
        installTrayPopover();
        installServicesAndShortcuts();
        // Both readers return the same selection member, so a test sets one string that serves
        // either source.
        service().setSelectionReader([this] { return selection; });
        service().setClipboardReader([this] { return selection; });
        // Only the body is kept; the title is ignored.
        service().setNotifier([this](const QString &, const QString &body) { notices.append(body); });
    }
    // Observation stops before the back end is dropped, and the notification bus returns to the
    // session bus. The Services provider and delegate are removed before the popover fixture tears
    // down beneath them.
    void TearDown() override {
        service().stopObserving();
        service().setBackend(nullptr);
        service().setStatusItemController(nullptr);
        service().setNotificationBus(QDBusConnection::sessionBus());
        QVMServicesMenu::sharedInstance().unregisterProvider();
        QVMServicesMenu::sharedInstance().setDelegate(nullptr, {});
        popovertest::PopoverTest::TearDown();
    }
    static QVMKeyboardShortcutsService &service() { return QVMKeyboardShortcutsService::sharedInstance(); }
    RecordingBackend *
    observeWithRecorder(QVMGlobalShortcutBackend::Kind kind = QVMGlobalShortcutBackend::Kind::X11KeyGrabs) {
        // The service is handed the pointer, and the test keeps the same pointer to script
        // conflicts and presses.
        auto *backend = new RecordingBackend(kind);
        service().setBackend(backend);
        service().startObserving();
        return backend;
    }
    // The popover the main window's set-up made.
    QVMGenaralPopoverViewController *shownPopover() const { return service().statusItemController(); }

    QString selection;
    QStringList notices;
};

} // namespace shortcutstest
