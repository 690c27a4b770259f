/*
 * Enables each added button only while its probe finds something installed behind it and its owner
 * wants it on, and gives a disabled button a tooltip saying why. Every setter changes the button's
 * entry and then calls apply, which works out the enabled state and tooltip again from the whole
 * entry. refresh runs apply over all entries; it is called on the factory's change notification
 * and whenever the focus window changes. Buttons never added go through the static setEnabled,
 * which keeps their first tooltip in a widget property.
 */
#include "ui/foundation/QVMControlAvailability.h"

#include "ui/foundation/QVMInterfaceFactory.h"

#include "core/localization/QVLocalizedString.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

QVMControlAvailability::QVMControlAvailability(QObject *parent) : QObject(parent) {
    // The lambda holds a QPointer rather than this, so a notification that reaches it after this
    // object is deleted calls nothing.
    QPointer<QVMControlAvailability> self(this);
    m_factoryObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(QVMInterfaceFactory::kDidChangeNotification), [self](const QVariantMap &) {
            if (self)
                self->refresh();
        });
    // Hooks are plain members: a window becoming active is the cheap moment to look again.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, &QVMControlAvailability::refresh);
}

QVMControlAvailability::~QVMControlAvailability() {
    platform::NotificationCenter::defaultCenter().removeObserver(m_factoryObserver);
}

void QVMControlAvailability::add(QAbstractButton *control, Probe installed, const QString &missingReason) {
    // The button's current tooltip becomes its own tooltip, shown again whenever it is on. insert
    // replaces an earlier entry for the same button, so adding it twice keeps only the latest
    // probe and resets wanted to true.
    Entry entry{control, std::move(installed), control->toolTip(), missingReason, {}, true, {}};
    apply(m_entries.insert(control, entry).value());
}

void QVMControlAvailability::setWanted(QAbstractButton *control, bool enabled, const QString &reason,
                                       const QString &brief) {
    const auto it = m_entries.find(control);
    if (it == m_entries.end()) {
        // A button that was never added is handled by the static setEnabled, so brief is dropped
        // for it.
        setEnabled(control, enabled, reason);
        return;
    }
    it->wanted = enabled;
    it->reason = reason;
    it->brief = brief;
    apply(*it);
}

void QVMControlAvailability::setOwnToolTip(QAbstractButton *control, const QString &toolTip) {
    const auto it = m_entries.find(control);
    if (it == m_entries.end()) {
        control->setToolTip(toolTip);
        return;
    }
    it->toolTip = toolTip;
    apply(*it);
}

bool QVMControlAvailability::isInstalled(QAbstractButton *control) const {
    const auto it = m_entries.constFind(control);
    // A button that was never added, or one with a null probe, counts as installed. The probe is
    // called on each query, so the answer is always current.
    return it == m_entries.constEnd() || !it->installed || it->installed();
}

QString QVMControlAvailability::reasonOff(QAbstractButton *control) const {
    const auto it = m_entries.constFind(control);
    if (it == m_entries.constEnd() || !it->control || it->control->isEnabled())
        return {};
    return isInstalled(control) ? it->reason : it->missingReason;
}

QString QVMControlAvailability::briefReasonOff(QAbstractButton *control) const {
    const QString reason = reasonOff(control);
    const auto it = m_entries.constFind(control);
    // The brief text replaces the full reason only when there is a reason, the button is installed
    // and a brief was given. For example, reason "there is no translation yet" with brief "none
    // yet" gives "none yet".
    return reason.isEmpty() || !isInstalled(control) || it->brief.isEmpty() ? reason : it->brief;
}

void QVMControlAvailability::refresh() {
    for (Entry &entry : m_entries)
        apply(entry);
}

void QVMControlAvailability::apply(Entry &entry) {
    if (!entry.control)
        return;
    // The probe runs on every apply, so a window registered after add enables its button at the
    // next refresh.
    const bool installed = !entry.installed || entry.installed();
    entry.control->setEnabled(installed && entry.wanted);
    const QString name = entry.control->accessibleName();
    if (!installed)
        entry.control->setToolTip(entry.missingReason.isEmpty() ? missingToolTip(name)
                                                                : disabledToolTip(name, entry.missingReason));
    else if (!entry.wanted && !entry.reason.isEmpty())
        entry.control->setToolTip(disabledToolTip(name, entry.reason));
    else
        entry.control->setToolTip(entry.toolTip);
}

QString QVMControlAvailability::disabledToolTip(const QString &controlName, const QString &reason) {
    return platform::format(QVLocalizedString(QString::fromLatin1(kDisabledFormat)), controlName, reason);
}

void QVMControlAvailability::setEnabled(QWidget *control, bool enabled, const QString &reason) {
    if (!control)
        return;
    // The property is written only on the first call, so later disabled tooltips never replace the
    // tooltip that comes back on enabling.
    static const char *const kOwnToolTip = "qvOwnToolTip";
    QVariant own = control->property(kOwnToolTip);
    if (!own.isValid()) {
        own = control->toolTip();
        control->setProperty(kOwnToolTip, own);
    }
    control->setEnabled(enabled);
    // Without an accessible name, the saved own tooltip names the control in the disabled text.
    const QString name = control->accessibleName().isEmpty() ? own.toString() : control->accessibleName();
    control->setToolTip(enabled || reason.isEmpty() ? own.toString() : disabledToolTip(name, reason));
}

QString QVMControlAvailability::missingToolTip(const QString &controlName) {
    return platform::format(QVLocalizedString(QString::fromLatin1(kMissingFormat)), controlName);
}
