/*
 * Keeps one running program per session over D-Bus. claim exports this object's scriptable raise
 * slot before asking the bus for the service name. If it wins the name, this launch is primary and
 * serves raise to later launches. If it loses, the object is withdrawn and the owner is called,
 * blocking, to raise its window. A missing bus, a failed export or an owner that does not answer
 * all lead to running alone.
 */
#include "startup/QVSingleInstance.h"

#include "core/DevLog.h"
#include "platform/Bundle.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

QString QVSingleInstance::serviceName() {
    return platform::Bundle::bundleIdentifier();
}

QVSingleInstance::QVSingleInstance(QDBusConnection connection, const QString &serviceName, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_serviceName(serviceName) {}

// Only a claim that won the name holds the object path and service.
QVSingleInstance::~QVSingleInstance() {
    if (!m_registered)
        return;
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    m_connection.unregisterService(m_serviceName);
}

QVSingleInstance::Result QVSingleInstance::claim(std::function<void()> raise) {
    if (!m_connection.isConnected()) {
        DevLog(QStringLiteral("[instance] no session bus: running without the single-instance check"));
        return NoBus;
    }
    // Stored before the object is exported, because a raise call can arrive as soon as it is
    // served.
    m_raise = std::move(raise);
    // The object first, so a launch that sees the name can always call it.
    if (!m_connection.registerObject(QString::fromLatin1(kObjectPath), this,
                                     QDBusConnection::ExportScriptableSlots)) {
        DevLog(QStringLiteral("[instance] could not serve %@: running alone"),
               QString::fromLatin1(kObjectPath));
        return NoBus;
    }
    QDBusConnectionInterface *bus = m_connection.interface();
    // With DontQueueService a lost race returns at once instead of waiting in line, and
    // DontAllowReplacement keeps a later launch from taking the name over.
    const auto reply = bus->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Primary;
    }
    // Withdrawn so that only the name's owner serves raise.
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    if (askOwnerToRaise())
        return ActivatedOther;
    // The owner did not answer (hung or just gone): better two windows than none.
    DevLog(QStringLiteral("[instance] %@ did not answer: running alone"), m_serviceName);
    return NoBus;
}

namespace {

QDBusMessage raiseCall(const QString &serviceName) {
    return QDBusMessage::createMethodCall(serviceName, QString::fromLatin1(QVSingleInstance::kObjectPath),
                                          QString::fromLatin1(QVSingleInstance::kInterface),
                                          QString::fromLatin1(QVSingleInstance::kRaiseMethod));
}

} // namespace

void QVSingleInstance::askToRaise(QDBusConnection connection, const QString &serviceName) {
    QDBusMessage call = raiseCall(serviceName);
    // With auto-start off, the bus starts no service for an unowned name.
    call.setAutoStartService(false);
    connection.send(call);
}

// Waits up to kCallTimeoutMs (5000 ms) while still handling GUI events; only a method reply
// counts, not an error or timeout reply.
bool QVSingleInstance::askOwnerToRaise() {
    const QDBusMessage reply =
        m_connection.call(raiseCall(m_serviceName), QDBus::BlockWithGui, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// An empty m_raise leaves this call only logging.
void QVSingleInstance::raise() {
    DevLog(QStringLiteral("[instance] another launch asked for the window"));
    if (m_raise)
        m_raise();
}
