/*
 * Registers the application with a UnifiedPush distributor on the session bus and serves the
 * connector object that the distributor calls back. registerForRemoteNotificationTypes exports the
 * connector and subscribes to NameOwnerChanged. findDistributor then lists the bus names, and
 * registerWith resolves the chosen name's owner before sending Register. Every asynchronous reply
 * goes through whenFinished and is dropped if the source is gone or another distributor was chosen
 * meanwhile. The connector slots accept a call only from the recorded owner connection with this
 * application's token, and m_state and m_wanted decide whether an endpoint or a message is taken.
 */
#include "services/push/QVUnifiedPushTokenSource.h"

#include "core/DevLog.h"
#include "core/QVEnvironment.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/WebAddress.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

namespace {

const char *const kBusService = "org.freedesktop.DBus";
const char *const kBusPath = "/org/freedesktop/DBus";
const char *const kErrorDomain = "org.unifiedpush";

// Runs the block with the finished call's reply, unless the source is gone by then.
template <typename Block> void whenFinished(QObject *owner, const QDBusPendingCall &call, Block block) {
    // The watcher is parented to owner, and owner is also the connection's context, so the
    // finished signal is never delivered after owner is destroyed.
    auto *watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [watcher, block](QDBusPendingCallWatcher *) {
                         // The watcher is deleted with deleteLater because it is still emitting
                         // finished while this lambda runs.
                         watcher->deleteLater();
                         block(watcher->reply());
                     });
}

} // namespace

std::shared_ptr<QVUnifiedPushTokenSource> QVUnifiedPushTokenSource::forSessionBus() {
    platform::UserDefaults &defaults = QVEnvironment::sharedDefaults();
    // The distributor knows the application by this token: the same one at every launch.
    QString token = defaults.stringForKey(QString::fromLatin1(kTokenKey));
    if (token.isEmpty()) {
        // This runs only on the first launch, or after the stored value was lost; the saved token
        // is reused afterwards.
        token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        defaults.setObject(token, QString::fromLatin1(kTokenKey));
    }
    return std::make_shared<QVUnifiedPushTokenSource>(QDBusConnection::sessionBus(),
                                                      platform::Bundle::bundleIdentifier(), token);
}

QVUnifiedPushTokenSource::QVUnifiedPushTokenSource(QDBusConnection connection, const QString &serviceName,
                                                   const QString &token, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_serviceName(serviceName), m_token(token) {}

QVUnifiedPushTokenSource::~QVUnifiedPushTokenSource() {
    // m_serving is true only after both the export and the NameOwnerChanged subscription
    // succeeded, so the two are undone together here.
    if (!m_serving)
        return;
    m_connection.disconnect(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
                            QString::fromLatin1(kBusService), QStringLiteral("NameOwnerChanged"), this,
                            SLOT(nameOwnerChanged(QString, QString, QString)));
    m_connection.unregisterObject(QString::fromLatin1(kConnectorPath));
}

void QVUnifiedPushTokenSource::getNotificationSettings(
    std::function<void(AuthorizationStatus status, const QString &description)> block) {
    // Desktop notifications need no permission.
    if (block)
        block(AuthorizationStatus::Authorized, QStringLiteral("desktop notifications, UnifiedPush"));
}

void QVUnifiedPushTokenSource::requestAuthorizationWithOptions(
    int, std::function<void(bool granted, const platform::Error &error)> block) {
    if (block)
        block(true, {});
}

void QVUnifiedPushTokenSource::registerForRemoteNotificationTypes(int) {
    // This is set even when the steps below fail; the reply handlers and nameOwnerChanged check it
    // before acting.
    m_wanted = true;
    if (!m_connection.isConnected()) {
        m_state = State::NoBus;
        DevLog(QStringLiteral("[push] no session bus: push notifications are not received"));
        return;
    }
    if (!m_serving) {
        // The connector is exported once per source, and only the Q_SCRIPTABLE connector slots
        // become callable; later calls skip this block.
        m_serving = m_connection.registerObject(QString::fromLatin1(kConnectorPath), this,
                                                QDBusConnection::ExportScriptableSlots);
        if (!m_serving) {
            DevLog(QStringLiteral("[push] could not serve %@: push notifications are not received"),
                   QString::fromLatin1(kConnectorPath));
            return;
        }
        m_connection.connect(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
                             QString::fromLatin1(kBusService), QStringLiteral("NameOwnerChanged"), this,
                             SLOT(nameOwnerChanged(QString, QString, QString)));
    }
    // A second call with a distributor already known sends Register again directly, without
    // listing names.
    if (m_distributor.isEmpty())
        findDistributor();
    else
        registerWith(m_distributor);
}

void QVUnifiedPushTokenSource::unregisterForRemoteNotifications() {
    m_wanted = false;
    if (!m_distributor.isEmpty()) {
        // The call is sent without waiting for a reply; the token tells the distributor which
        // registration to drop.
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_distributor, QString::fromLatin1(kDistributorPath), QString::fromLatin1(kDistributorInterface),
            QStringLiteral("Unregister"));
        call << m_token;
        m_connection.send(call);
    }
    // Unregistered is set whether or not a distributor was known, so a later NewEndpoint is
    // ignored, and so is the empty-token Unregistered confirmation.
    m_endpoint.clear();
    m_state = State::Unregistered;
    DevLog(QStringLiteral("[push] unregistered from %@"), m_distributor);
}

void QVUnifiedPushTokenSource::findDistributor() {
    const QPointer<QVUnifiedPushTokenSource> self(this);
    whenFinished(this, m_connection.interface()->asyncCall(QStringLiteral("ListNames")),
                 [self](const QDBusMessage &reply) {
                     // A reply that arrives after unregistering, or after nameOwnerChanged already
                     // picked a distributor, changes nothing.
                     if (!self || !self->m_wanted || !self->m_distributor.isEmpty())
                         return;
                     QStringList names;
                     // An error reply has no arguments, so value(0) yields an empty list, which
                     // then counts as no distributor.
                     for (const QString &name : reply.arguments().value(0).toStringList()) {
                         if (name.startsWith(QLatin1String(kDistributorPrefix)))
                             names << name;
                     }
                     // Several distributors: the user set up each for a reason; any one
                     // delivers, and a sorted list picks the same one at every launch.
                     names.sort();
                     if (names.isEmpty())
                         self->noDistributor();
                     else
                         self->registerWith(names.first());
                 });
}

void QVUnifiedPushTokenSource::noDistributor() {
    m_state = State::NoDistributor;
    m_distributor.clear();
    m_distributorOwner.clear();
    // std::exchange returns the old flag, so the line is logged once, until a successful Register
    // reply clears the flag again.
    if (std::exchange(m_reportedNoDistributor, true))
        return;
    DevLog(QString::fromLatin1(kNoDistributorLog));
}

void QVUnifiedPushTokenSource::registerWith(const QString &distributor) {
    // The name is recorded before any reply arrives; a newer registerWith call makes the replies
    // for the older name return early.
    m_distributor = distributor;
    m_state = State::Registering;
    const QPointer<QVUnifiedPushTokenSource> self(this);
    // Calls to the connector are taken only from the distributor's own connection.
    whenFinished(
        this, m_connection.interface()->asyncCall(QStringLiteral("GetNameOwner"), distributor),
        [self, distributor](const QDBusMessage &owner) {
            if (!self || self->m_distributor != distributor)
                return;
            // An error reply to GetNameOwner means the name has no owner now.
            if (owner.type() != QDBusMessage::ReplyMessage) {
                // Gone meanwhile: look again, it may have been replaced.
                self->noDistributor();
                self->findDistributor();
                return;
            }
            // The owner is the sender's unique connection name (for example ":1.42"), which
            // fromOurDistributor compares each caller against.
            self->m_distributorOwner = owner.arguments().value(0).toString();
            QDBusMessage call = QDBusMessage::createMethodCall(
                distributor, QString::fromLatin1(kDistributorPath),
                QString::fromLatin1(kDistributorInterface), QStringLiteral("Register"));
            // The Register arguments are, in order: the service name the distributor calls back,
            // the connection token, and the description.
            call << self->m_serviceName << self->m_token << QString::fromLatin1(kDescription);
            whenFinished(
                self, self->m_connection.asyncCall(call), [self, distributor](const QDBusMessage &reply) {
                    if (!self || self->m_distributor != distributor)
                        return;
                    const QString result = reply.arguments().value(0).toString();
                    // Only a normal reply whose first argument is NEW_ENDPOINT counts as accepted;
                    // the endpoint itself arrives separately through NewEndpoint.
                    if (reply.type() == QDBusMessage::ReplyMessage && result == QLatin1String(kNewEndpoint)) {
                        self->m_reportedNoDistributor = false;
                        // NewEndpoint may already have set Registered, and an unregistration may
                        // have set Unregistered; the state is advanced only from Registering.
                        if (self->m_state == State::Registering)
                            self->m_state = State::Registered;
                        DevLog(QStringLiteral("[push] registered with %@"), distributor);
                        return;
                    }
                    // A refusal carries its reason as the second argument, and an error reply
                    // carries it as the error message; the reason is then cut to 200 characters.
                    const QString reason = reply.type() == QDBusMessage::ReplyMessage
                                               ? reply.arguments().value(1).toString()
                                               : reply.errorMessage();
                    self->m_state = State::Unregistered;
                    const platform::Error error(
                        QString::fromLatin1(kErrorDomain), 1,
                        QStringLiteral("%1 refused the registration: %2").arg(distributor, reason.left(200)));
                    if (self->handlers().didFailToRegister)
                        self->handlers().didFailToRegister(error);
                });
        });
}

void QVUnifiedPushTokenSource::nameOwnerChanged(const QString &name, const QString &oldOwner,
                                                const QString &newOwner) {
    // Every name change on the bus arrives here; only names with the distributor prefix are
    // considered.
    if (!name.startsWith(QLatin1String(kDistributorPrefix)))
        return;
    // An empty new owner means the chosen distributor's name was released.
    if (name == m_distributor && newOwner.isEmpty()) {
        DevLog(QStringLiteral("[push] distributor %@ is gone"), name);
        m_endpoint.clear();
        // When push is no longer wanted, the distributor is forgotten quietly, without the
        // no-distributor log or a new search.
        if (!m_wanted) {
            m_distributor.clear();
            m_distributorOwner.clear();
            return;
        }
        noDistributor();
        // Another one may still be there.
        findDistributor();
        return;
    }
    if (!m_wanted)
        return;
    // The chosen name has a new owner, so the old endpoint and owner no longer hold.
    if (name == m_distributor) {
        // A restarted distributor under the same name: the endpoint is asked for again.
        registerWith(name);
        return;
    }
    // A newly appearing distributor (empty old owner, non-empty new owner) is taken only while
    // none is chosen and the application did not unregister. For example, one installed after the
    // startup search found none is registered with here.
    if (!newOwner.isEmpty() && oldOwner.isEmpty() && m_distributor.isEmpty() &&
        m_state != State::Unregistered)
        registerWith(name);
}

bool QVUnifiedPushTokenSource::fromOurDistributor(const QString &token, const char *method) {
    // The sender's name is only available during a bus call, so calledFromDBus is checked first;
    // an empty owner rejects any call made before GetNameOwner answered.
    const bool ours = calledFromDBus() && !m_distributorOwner.isEmpty() &&
                      message().service() == m_distributorOwner && token == m_token;
    if (!ours)
        DevLog(QStringLiteral("[push] %@ ignored: not from the distributor of this application"),
               QString::fromLatin1(method));
    return ours;
}

bool QVUnifiedPushTokenSource::isUsableEndpoint(const QString &endpoint) {
    // For example, an empty string or a 3000-character URL is refused before any parsing.
    if (endpoint.isEmpty() || endpoint.size() > kMaxEndpointLength)
        return false;
    // It carries the user's messages: never in the clear.
    return platform::isWebAddress(QUrl(endpoint, QUrl::StrictMode), platform::HttpsOnly);
}

QVariantMap QVUnifiedPushTokenSource::payloadFromMessage(const QByteArray &message, QString *problem) {
    const auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return QVariantMap();
    };
    // The size is checked before decoding; for example, 5000 bytes gives "5000 bytes, more than
    // 4096".
    if (message.size() > kMaxMessageBytes)
        return fail(QStringLiteral("%1 bytes, more than %2").arg(message.size()).arg(kMaxMessageBytes));
    // A stateless decoder treats an incomplete sequence at the end of the message as an error
    // instead of holding it for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(message);
    // A NUL code point is valid UTF-8 but is refused here as well.
    if (decoder.hasError() || text.contains(QChar(0)))
        return fail(QStringLiteral("not UTF-8 text"));
    QJsonParseError error;
    // The JSON is parsed from the original bytes; the decoded text served only to validate them.
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("not a JSON object"));
    // problem is cleared on success, because callers such as Message judge success by its
    // emptiness.
    if (problem)
        problem->clear();
    return document.object().toVariantMap();
}

void QVUnifiedPushTokenSource::Message(const QString &token, const QByteArray &bytes, const QString &) {
    if (!fromOurDistributor(token, "Message"))
        return;
    // A message that arrives before NewEndpoint, or after unregistering, is dropped.
    if (m_state != State::Registered) {
        DevLog(QStringLiteral("[push] message ignored: not registered"));
        return;
    }
    QString problem;
    const QVariantMap payload = payloadFromMessage(bytes, &problem);
    if (!problem.isEmpty()) {
        DevLog(QStringLiteral("[push] message dropped: %@"), problem);
        return;
    }
    if (handlers().didReceiveRemoteNotification)
        handlers().didReceiveRemoteNotification(payload);
}

void QVUnifiedPushTokenSource::NewEndpoint(const QString &token, const QString &endpoint) {
    if (!fromOurDistributor(token, "NewEndpoint"))
        return;
    // An endpoint is taken in any state except Unregistered while push is still wanted, including
    // Registering before the Register reply.
    if (m_state == State::Unregistered || !m_wanted) {
        DevLog(QStringLiteral("[push] endpoint ignored: not registered"));
        return;
    }
    if (!isUsableEndpoint(endpoint)) {
        DevLog(QStringLiteral("[push] endpoint refused: not an https address"));
        return;
    }
    // Registered is set here directly, so the later Register reply leaves the state as it is.
    m_state = State::Registered;
    m_endpoint = endpoint;
    if (handlers().didReceiveEndpoint)
        handlers().didReceiveEndpoint(endpoint);
}

void QVUnifiedPushTokenSource::Unregistered(const QString &token) {
    // An empty token confirms an unregistration this application asked for.
    if (token.isEmpty() && m_state == State::Unregistered)
        return;
    if (!fromOurDistributor(token, "Unregistered"))
        return;
    // With m_wanted false and the state Unregistered, nameOwnerChanged no longer registers again;
    // m_distributor is kept for the log line.
    m_wanted = false;
    m_endpoint.clear();
    m_state = State::Unregistered;
    DevLog(QStringLiteral("[push] the distributor %@ unregistered this application"), m_distributor);
}
