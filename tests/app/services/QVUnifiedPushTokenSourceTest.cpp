/*
 * Runs the push token source against a fake distributor over a private D-Bus, so every step
 * travels as a real bus message between separate connections. The fixture registers the app's
 * service name, builds the source with a fixed token, and collects what its handlers report into
 * lists: endpoints, payloads and failures. Tests poll those lists with waitUntil. The distributor
 * answers Register by scheduling a NewEndpoint call back on a later event-loop turn, so
 * registration only completes while the test spins the loop. The tests cover registration with the
 * backend, dropping malformed or foreign input, a distributor that leaves and returns,
 * unregistration, and a refused registration.
 */
#include "OnlineServiceTest.h"
#include "support/FakeNotifications.h"
#include "support/PrivateBus.h"

#include "services/network/QVRequestManager.h"
#include "services/push/QVDesktopNotifier.h"
#include "services/push/QVPushNotificationController.h"
#include "services/push/QVUnifiedPushTokenSource.h"

#include <QDBusMessage>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Source = QVUnifiedPushTokenSource;
// Every connector call the fake makes is addressed to this name, so it must match the name the
// source is built with and the name the app connection registers.
const QString kAppService = QStringLiteral("com.tessaphyre.translator.pushtest");
const QString kToken = QStringLiteral("3c0f6a4e-token");
// It has a path, a query and mixed case, so the backend test can check that it arrives unchanged
// and that its path segment never appears in the log.
const QString kEndpoint = QStringLiteral("https://push.example.org/up/AbC-123?k=Z9_x");

// A distributor as the desktop would run one: it answers Register, then hands
// the connector an endpoint, and can call the connector whenever the test says.
class FakeDistributor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Distributor1")
public:
    // Each distributor owns its connection, so its calls come from a different unique sender than
    // the app's.
    FakeDistributor(QDBusConnection connection, const QString &name)
        : m_connection(std::move(connection)), m_name(name) {}

    // Exports the scriptable slots at the path the source calls, then takes the bus name, and
    // returns false if either step fails. Calling it after the source has registered is how tests
    // make a distributor appear later.
    bool start() {
        return m_connection.registerObject(QString::fromLatin1(Source::kDistributorPath), this,
                                           QDBusConnection::ExportScriptableSlots) &&
               m_connection.registerService(m_name);
    }
    // The tests expect the source to notice the name going away and move to NoDistributor.
    void stop() {
        m_connection.unregisterService(m_name);
        m_connection.unregisterObject(QString::fromLatin1(Source::kDistributorPath));
    }
    // Sends a one-way call to the connector on the app's service from this distributor's own
    // connection, without waiting for a reply.
    void callConnector(const QString &method, const QVariantList &arguments) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kAppService, QString::fromLatin1(Source::kConnectorPath),
                                           QString::fromLatin1(Source::kConnectorInterface), method);
        call.setArguments(arguments);
        m_connection.send(call);
    }
    // The default token matches the source's, so passing another token exercises the token check.
    // The third argument is a fixed message id.
    void message(const QByteArray &bytes, const QString &token = kToken) {
        callConnector(QStringLiteral("Message"), {token, bytes, QStringLiteral("m1")});
    }

    // This value is handed out on each accepted Register. Changing it before a restart makes the
    // second endpoint distinguishable from the first.
    QString endpoint = kEndpoint;
    // When non-empty, Register refuses and passes this text back as the reason.
    QString refusal;
    // Each Register call is recorded as "service|token|description".
    QStringList registered;
    QStringList unregistered;

public Q_SLOTS:
    // Records the call, then either refuses or accepts. On acceptance, NewEndpoint is deferred
    // with a zero timer so it goes out after this call's reply rather than inside it.
    Q_SCRIPTABLE QString Register(const QString &serviceName, const QString &token,
                                  const QString &description, QString &reason) {
        registered << serviceName + QLatin1Char('|') + token + QLatin1Char('|') + description;
        // The out-parameter is always assigned, and stays empty on success.
        reason = refusal;
        if (!refusal.isEmpty())
            return QStringLiteral("REGISTRATION_FAILED");
        QTimer::singleShot(0, this, [this, token] {
            callConnector(QStringLiteral("NewEndpoint"), {token, endpoint});
        });
        return QString::fromLatin1(Source::kNewEndpoint);
    }
    // Records the token, then confirms on the next loop turn by calling Unregistered on the
    // connector.
    Q_SCRIPTABLE void Unregister(const QString &token) {
        unregistered << token;
        QTimer::singleShot(0, this, [this] { callConnector(QStringLiteral("Unregistered"), {QString()}); });
    }

private:
    QDBusConnection m_connection;
    QString m_name;
};

class QVUnifiedPushTokenSourceTest : public OnlineServiceTest {
protected:
    // The distributor is built but not started, so each test chooses whether and when it appears.
    void SetUp() override {
        OnlineServiceTest::SetUp();
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        app = bus.connect(QStringLiteral("app"));
        // The name must be owned before any distributor call addressed to it can reach the app
        // connection.
        ASSERT_TRUE(app.registerService(kAppService));
        source = std::make_shared<Source>(app, kAppService, kToken);
        // The handlers are positional. The first is ignored, errors become failure texts, payloads
        // and endpoints are collected.
        source->setHandlers({
            [](const QString &) {},
            [this](const platform::Error &error) { failures << error.localizedDescription(); },
            [this](const QVariantMap &payload) { payloads << payload; },
            [this](const QString &endpoint) { endpoints << endpoint; },
        });
        distributor = std::make_unique<FakeDistributor>(bus.connect(QStringLiteral("distributor")),
                                                        QStringLiteral("org.unifiedpush.Distributor.fake"));
    }
    // Drops the source before the base teardown runs.
    void TearDown() override {
        source.reset();
        OnlineServiceTest::TearDown();
    }
    // Returns false on timeout, which happens when no distributor has been started.
    bool registered() {
        source->registerForRemoteNotificationTypes(QVPushTokenSource::kBadgeSoundAlert);
        return qvtest::waitUntil([this] { return !endpoints.isEmpty(); });
    }
    // Counts log lines holding the source's no-distributor text. Tests use this to check that the
    // line appears once, not once per retry.
    int noDistributorLines() const {
        return int(reporter->lines.filter(QString::fromLatin1(Source::kNoDistributorLog)).size());
    }

    // Declared first, so it is destroyed after the distributor and connections declared below it.
    qvtest::PrivateBus bus;
    // Holds an empty-named connection until SetUp replaces it.
    QDBusConnection app{QString()};
    std::shared_ptr<Source> source;
    std::unique_ptr<FakeDistributor> distributor;
    QStringList endpoints;
    QList<QVariantMap> payloads;
    QStringList failures;
};

} // namespace

// The endpoint reaches the backend as the device token, and a distributor message is shown as a
// desktop notification with its markup escaped.
TEST_F(QVUnifiedPushTokenSourceTest, TheEndpointIsRegisteredWithTheBackendAndMessagesBecomeNotifications) {
    backend.route("POST", QStringLiteral("/api/v1/players"),
                  qvtest::FakeReply::json(QJsonObject{{"id", "p-7"}}));
    qvtest::FakeNotifications notifications;
    ASSERT_TRUE(notifications.start(bus.connect(QStringLiteral("desktop"))));
    ASSERT_TRUE(distributor->start());

    // The sender lambda hands the token to the request manager and reports success whatever bool
    // the manager passes back.
    QVPushNotificationController push(source, std::make_shared<QVDesktopNotifier>(app),
                                      [](const QString &token,
                                         QVPushNotificationController::SendSuccess success,
                                         QVPushNotificationController::SendFailure failure) {
                                          QVRequestManager::instance().addDeviceWithPushToken(
                                              token, [success](bool) { success(); }, failure);
                                      });
    // Starts registration through the controller, with no direct call on the source.
    push.lazyRemoteNotifications();
    ASSERT_TRUE(backend.waitForRequests("POST", QStringLiteral("/api/v1/players"), 1));
    EXPECT_EQ(backend.lastRequest().jsonObject().value("identifier").toString(), kEndpoint)
        << "the endpoint travels whole, as the token did";
    // The description sent with Register is the third field of the record.
    EXPECT_EQ(distributor->registered,
              QStringList{kAppService + QLatin1Char('|') + kToken + QStringLiteral("|Quorvalde Translator")});
    ASSERT_TRUE(qvtest::waitUntil([this] {
        return reporter->lines.contains(QStringLiteral("[push] sendToProvider: token post = success"));
    }));
    // Filtering on the endpoint's path segment catches the endpoint logged in any form that keeps
    // that segment.
    EXPECT_TRUE(reporter->lines.filter(QStringLiteral("AbC-123")).isEmpty()) << "the endpoint is not logged";

    // The body carries tags, an ampersand and a file link. The expected shown text escapes <, >
    // and &, keeps the quotes, and so turns the link into plain text.
    distributor->message(
        R"({"aps": {"alert": {"title": "News", "body": "<b>Bold</b> & <a href='file:///x'>y</a>"},
                                     "badge": 2}})");
    ASSERT_TRUE(qvtest::waitUntil([&] { return !notifications.shown.isEmpty(); }));
    EXPECT_EQ(notifications.shown,
              QStringList{QStringLiteral(
                  "News|&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;a href='file:///x'&gt;y&lt;/a&gt;")});
}

// Each case clears the log, sends one bad input and waits for its diagnostic. It then checks that
// no payload arrived and that endpoints still holds exactly kEndpoint, so no foreign or refused
// endpoint replaced it.
TEST_F(QVUnifiedPushTokenSourceTest, HostileCallsAndMessagesAreDropped) {
    ASSERT_TRUE(distributor->start());
    ASSERT_TRUE(registered());
    QDBusConnection strangerConnection = bus.connect(QStringLiteral("stranger"));
    // This second distributor is never started and owns no name. It only sends, from a sender
    // other than the registered distributor.
    FakeDistributor stranger(strangerConnection, QStringLiteral("org.unifiedpush.Distributor.stranger"));

    const QByteArray valid = R"({"aps": {"alert": "Hi"}})";
    // kMaxMessageBytes letters plus the JSON wrapper, so the message exceeds that count by the
    // wrapper's length.
    QByteArray oversized = R"({"aps": {"alert": ")" + QByteArray(Source::kMaxMessageBytes, 'a') + R"("}})";
    struct Case {
        const char *name;
        std::function<void()> send;
        const char *line; // the diagnostic line expected, nullptr for none
    };
    // The NUL case passes an explicit length of 11: the nine bytes of {"aps":1}, the NUL and the
    // "x". This keeps bytes that a C-string constructor would cut off.
    const Case cases[] = {
        {"oversized", [&] { distributor->message(oversized); }, "more than 4096"},
        {"not UTF-8", [&] { distributor->message("{\"aps\": {\"alert\": \"\xff\xfe\xc0\"}}"); }, "not UTF-8"},
        {"NUL inside", [&] { distributor->message(QByteArray("{\"aps\":1}\0x", 11)); }, "not UTF-8"},
        {"not JSON", [&] { distributor->message("<script>alert(1)</script>"); }, "not a JSON object"},
        {"a JSON list", [&] { distributor->message("[1, 2]"); }, "not a JSON object"},
        {"another token", [&] { distributor->message(valid, QStringLiteral("other")); }, "Message ignored"},
        {"another sender", [&] { stranger.message(valid); }, "Message ignored"},
        {"endpoint from another sender",
         [&] {
             // The right token from the wrong sender, so only the sender check can turn it away.
             stranger.callConnector(QStringLiteral("NewEndpoint"),
                                    {kToken, QStringLiteral("https://evil.example")});
         },
         "NewEndpoint ignored"},
        {"an endpoint that is no web address",
         [&] {
             // A file-scheme URL, which must be refused even from the registered distributor.
             distributor->callConnector(QStringLiteral("NewEndpoint"),
                                        {kToken, QStringLiteral("file:///etc/passwd")});
         },
         "endpoint refused"},
        {"an endpoint in the clear",
         [&] {
             // Plain http is refused like a non-web scheme.
             distributor->callConnector(QStringLiteral("NewEndpoint"),
                                        {kToken, QStringLiteral("http://p.example/up")});
         },
         "endpoint refused"},
        {"unregistered by another sender",
         [&] { stranger.callConnector(QStringLiteral("Unregistered"), {kToken}); }, "Unregistered ignored"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reporter->lines.clear();
        c.send();
        ASSERT_TRUE(qvtest::waitUntil(
            [&] { return !reporter->lines.filter(QString::fromLatin1(c.line)).isEmpty(); }));
        // Payloads is never cleared between cases, so a single leak from any case fails every
        // later case too.
        EXPECT_TRUE(payloads.isEmpty());
        EXPECT_EQ(endpoints, QStringList{kEndpoint});
    }
    // Still registered after all of it: a proper message goes through.
    EXPECT_EQ(source->state(), Source::State::Registered);
    distributor->message(valid);
    ASSERT_TRUE(qvtest::waitUntil([this] { return !payloads.isEmpty(); }));
    EXPECT_EQ(payloads.first().value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert")).toString(),
              QStringLiteral("Hi"));
}

// The first registration finds no distributor. A second attempt must not log again, and a
// distributor that appears afterwards is used with no further register call.
TEST_F(QVUnifiedPushTokenSourceTest, WithoutADistributorOneLineAndOneThatAppearsLaterIsUsed) {
    source->registerForRemoteNotificationTypes(QVPushTokenSource::kBadgeSoundAlert);
    ASSERT_TRUE(qvtest::waitUntil([this] { return source->state() == Source::State::NoDistributor; }));
    source->registerForRemoteNotificationTypes(QVPushTokenSource::kBadgeSoundAlert);
    // Gives a duplicate log line time to appear before counting.
    qvtest::spin(50);
    EXPECT_EQ(noDistributorLines(), 1);
    EXPECT_TRUE(endpoints.isEmpty());

    // The endpoint arrives without the test asking the source to register again.
    ASSERT_TRUE(distributor->start());
    ASSERT_TRUE(qvtest::waitUntil([this] { return !endpoints.isEmpty(); }));
    EXPECT_EQ(endpoints, QStringList{kEndpoint});
}

TEST_F(QVUnifiedPushTokenSourceTest, ADistributorThatGoesAndComesBackIsRegisteredWithAgain) {
    ASSERT_TRUE(distributor->start());
    ASSERT_TRUE(registered());
    // Removing the name must clear the endpoint and log the no-distributor line once.
    distributor->stop();
    ASSERT_TRUE(qvtest::waitUntil([this] { return source->state() == Source::State::NoDistributor; }));
    EXPECT_EQ(noDistributorLines(), 1);
    EXPECT_TRUE(source->endpoint().isEmpty());

    // A message from the old connection after the name is gone reaches nothing.
    reporter->lines.clear();
    // The old connection still exists and can send. Only the name is gone, so the source must
    // ignore the call.
    distributor->message(R"({"aps": {"alert": "late"}})");
    ASSERT_TRUE(
        qvtest::waitUntil([this] { return !reporter->lines.filter(QStringLiteral("ignored")).isEmpty(); }));
    EXPECT_TRUE(payloads.isEmpty());

    // A new endpoint value proves the second registration produced a fresh NewEndpoint.
    distributor->endpoint = QStringLiteral("https://push.example.org/up/new");
    ASSERT_TRUE(distributor->start());
    ASSERT_TRUE(qvtest::waitUntil([this] { return endpoints.size() == 2; }));
    EXPECT_EQ(endpoints.last(), QStringLiteral("https://push.example.org/up/new"));
    // Register was called once per appearance of the distributor.
    EXPECT_EQ(distributor->registered.size(), 2);
}

// Both rounds reuse one fixture. Endpoints is cleared each round, and the distributor is stopped
// at the end so the next round's start can take the name again.
TEST_F(QVUnifiedPushTokenSourceTest, AfterAnUnregistrationNoMessageArrives) {
    const struct {
        const char *name;
        bool ourRequest;
    } cases[] = {{"the distributor unregisters us", false}, {"we unregister", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        endpoints.clear();
        ASSERT_TRUE(distributor->start());
        ASSERT_TRUE(registered());
        if (c.ourRequest) {
            // The fake records the token and then sends Unregistered back on its own.
            source->unregisterForRemoteNotifications();
            ASSERT_TRUE(
                qvtest::waitUntil([this] { return distributor->unregistered == QStringList{kToken}; }));
        } else {
            // Here the distributor starts the unregistration, passing the right token.
            distributor->callConnector(QStringLiteral("Unregistered"), {kToken});
            ASSERT_TRUE(qvtest::waitUntil([this] { return source->state() == Source::State::Unregistered; }));
        }
        reporter->lines.clear();
        distributor->message(R"({"aps": {"alert": "after"}})");
        ASSERT_TRUE(qvtest::waitUntil(
            [this] { return !reporter->lines.filter(QStringLiteral("ignored")).isEmpty(); }));
        EXPECT_TRUE(payloads.isEmpty());
        // After either path the source stays Unregistered and drops later messages.
        EXPECT_EQ(source->state(), Source::State::Unregistered);
        distributor->stop();
    }
}

// A refusal reaches the failure handler with the distributor's reason in its text, and no endpoint
// is reported.
TEST_F(QVUnifiedPushTokenSourceTest, ARefusedRegistrationIsReportedAsAFailure) {
    distributor->refusal = QStringLiteral("quota reached");
    ASSERT_TRUE(distributor->start());
    source->registerForRemoteNotificationTypes(QVPushTokenSource::kBadgeSoundAlert);
    ASSERT_TRUE(qvtest::waitUntil([this] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures.first().contains(QStringLiteral("quota reached")));
    EXPECT_TRUE(endpoints.isEmpty());
}

#include "QVUnifiedPushTokenSourceTest.moc"
