/*
 * Serves the Services object on the bus. Text entries are checked for blankness and size, then
 * kept and passed to a delegate. Shortcut entries run callbacks set from outside. Every entry goes
 * through handOver, which runs the work at once for a call from this program. For a bus call it
 * queues the work in m_waiting, one slot per entry name, and runHandedOver drains that queue from
 * the event loop while no modal box is active. A box's Hide or destruction schedules the queue
 * again, and setQuitting refuses new calls and runs whatever is still queued.
 */
#include "QVMServicesMenu.h"

#include "core/DevLog.h"
#include "core/QVVisibleText.h"
#include "core/localization/QVLocalizedString.h"

#include <QApplication>

#include <utility>
#include <QDBusMessage>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

QVMServicesMenu &QVMServicesMenu::sharedInstance() {
    // Built on first use and never deleted, so it outlives every window and stays exported until
    // unregisterProvider.
    static QVMServicesMenu *menu = new QVMServicesMenu;
    return *menu;
}

void QVMServicesMenu::setDelegate(QObject *owner, Delegate delegate) {
    m_owner = owner;
    // A null owner also clears the delegate, so hasDelegate never holds without an owner; the
    // QPointer owner turns null by itself when the owner is destroyed.
    m_delegate = owner ? std::move(delegate) : Delegate();
}

QString QVMServicesMenu::checkPasteboard(const QString &text) {
    // The message is picked before the check: a text over kMaximumBytes in UTF-8 gets the too-long
    // message, and any other refused text (one isBlank judges blank) gets the no-string one. For
    // example, 2 MiB of letters is too long, and a few spaces is no string.
    const QString key =
        QString::fromLatin1(text.toUtf8().size() > kMaximumBytes ? kTooLongMessage : kNoStringMessage);
    if (!QVVisibleText::isBlank(text) && text.toUtf8().size() <= kMaximumBytes)
        return {};
    const QString localized = QVLocalizedString(key);
    // When the lookup gives nothing, or a result with the _loc_ prefix, the English key itself is
    // returned, so a refused text never yields an empty error.
    return localized.isEmpty() || localized.startsWith(QLatin1String("_loc_")) ? key : localized;
}

void QVMServicesMenu::setBufferString(const QString &text, int type) {
    // Empty text leaves both the buffer and the delegate untouched.
    if (text.isEmpty())
        return;
    m_bufferString = text;
    if (hasDelegate())
        m_delegate(text, type);
}

void QVMServicesMenu::receive(const char *entry, const QString &text, int type) {
    DevLog(QString::fromLatin1(entry));
    const QString error = checkPasteboard(text);
    // A refused text is answered to a bus caller with the NoText error name and the message; a
    // caller in this program gets nothing back and the text is dropped.
    if (!error.isEmpty()) {
        if (calledFromDBus())
            sendErrorReply(QString::fromLatin1(kNoTextError), error);
        return;
    }
    // The lambda holds its own copy of text and type, so it stays valid while it waits in the
    // queue.
    handOver(entry, [this, text, type] { setBufferString(text, type); });
}

void QVMServicesMenu::showTranslate(const QString &text) {
    receive("showTranslate", text, 0);
}

void QVMServicesMenu::showTranslateInAgent(const QString &text) {
    receive("showTranslateInAgent", text, 1);
}

void QVMServicesMenu::translateWebPagePasteboardUrl() {
    DevLog(QStringLiteral("translateWebPagePasteboardUrl"));
    handOver("translateWebPagePasteboardUrl", [this] {
        // Checked when the queued work runs, not when the call arrives, so an action set or
        // cleared in between is what counts.
        if (translateWebPageAction)
            translateWebPageAction();
    });
}

void QVMServicesMenu::showAgent() {
    DevLog(QStringLiteral("showAgent"));
    handOver("showAgent", [this] {
        if (showAgentAction)
            showAgentAction();
    });
}

void QVMServicesMenu::setQuitting(bool quitting) {
    m_quitting = quitting;
    if (!quitting || m_waiting.isEmpty())
        return;
    // Each was answered success: it runs before the program goes rather than being dropped.
    DevLog(QStringLiteral("[services] quitting: %@ handed-over calls run first"), QString::number(m_waiting.size()));
    // The list is emptied before any call runs; since m_quitting is already set, a call that
    // reaches handOver again is refused rather than added to the list being walked.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &call : waiting)
        call.action();
}

void QVMServicesMenu::handOver(const char *entry, std::function<void()> action) {
    if (m_quitting) {
        DevLog(QStringLiteral("[services] quitting: %@ is not run"), QString::fromLatin1(entry));
        // The caller hears it, rather than taking the call as done.
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QString::fromLatin1(kQuittingMessage));
        return;
    }
    // A direct call has no reply to send first, so it runs in place.
    if (!calledFromDBus()) {
        action();
        return;
    }
    // What the call asks for may show a dialog and run its loop: the caller, which waits for the
    // reply, must not wait for that. It is answered now and runs once no box is open, or before
    // the program quits, whichever comes first.
    const QByteArray name(entry);
    // One slot per entry: three showTranslate calls behind an open dialog leave one slot holding
    // the last text, while a showAgent call in between keeps its own slot.
    const auto same =
        std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting &w) { return w.entry == name; });
    if (same != m_waiting.end())
        same->action = std::move(action);
    else
        m_waiting.append({name, std::move(action)});
    queueRun();
}

void QVMServicesMenu::queueRun() {
    // m_runQueued keeps a single zero timer pending, however many calls arrive before it fires.
    if (m_runQueued || m_waiting.isEmpty())
        return;
    m_runQueued = true;
    QTimer::singleShot(0, this, &QVMServicesMenu::runHandedOver);
}

void QVMServicesMenu::runHandedOver() {
    m_runQueued = false;
    while (!m_waiting.isEmpty()) {
        // A second box over the first would only hide it: the calls wait until it is closed.
        if (QWidget *box = QApplication::activeModalWidget()) {
            DevLog(QStringLiteral("[services] a call waits for the open dialog"));
            box->raise();
            box->activateWindow();
            // Only one box is watched at a time, and switching boxes drops the filter from the
            // previous one. The destroyed connection covers a box deleted without a Hide reaching
            // the filter, and UniqueConnection keeps repeated passes from connecting it twice.
            if (m_watchedBox != box) {
                if (m_watchedBox)
                    m_watchedBox->removeEventFilter(this);
                m_watchedBox = box;
                box->installEventFilter(this);
                connect(box, &QObject::destroyed, this, &QVMServicesMenu::queueRun, Qt::UniqueConnection);
            }
            return;
        }
        // Taken off the list before it runs, with m_runQueued already cleared: calls arriving
        // while this action shows a dialog schedule a new pass, and that pass finds the box and
        // waits.
        const Waiting next = m_waiting.takeFirst();
        next.action();
    }
}

bool QVMServicesMenu::eventFilter(QObject *watched, QEvent *event) {
    // Closed: the calls waiting for the box run from the event loop, not inside its hiding.
    if (event->type() == QEvent::Hide && watched == m_watchedBox) {
        watched->removeEventFilter(this);
        m_watchedBox = nullptr;
        queueRun();
    }
    // The event is never swallowed, so the box hides as usual.
    return QObject::eventFilter(watched, event);
}

bool QVMServicesMenu::registerProvider(QDBusConnection connection) {
    // Any earlier registration is dropped first, so calling again moves the object to the new
    // connection.
    unregisterProvider();
    if (!connection.isConnected()) {
        DevLog(QStringLiteral("[services] no session bus: the Services entries are not offered"));
        return false;
    }
    // Only the four Q_SCRIPTABLE slots are exported.
    m_registered = connection.registerObject(QString::fromLatin1(kObjectPath), this,
                                             QDBusConnection::ExportScriptableSlots);
    if (m_registered)
        m_connection = connection;
    else
        DevLog(QStringLiteral("[services] %@ is taken"), QString::fromLatin1(kObjectPath));
    return m_registered;
}

void QVMServicesMenu::unregisterProvider() {
    // m_connection is kept only after a successful register, so a failed register leaves nothing
    // to unregister.
    if (m_registered)
        m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    m_registered = false;
}
