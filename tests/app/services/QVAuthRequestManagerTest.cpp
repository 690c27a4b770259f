#include "OnlineServiceTest.h"

#include "services/QVAuthRequestManager.h"
#include "core/settings/QVAuthService.h"

#include "services/analytics/QVAnalyticsManager.h"
#include "core/models/QVAuthProfile.h"

#include "platform/NotificationCenter.h"

#include <QJsonDocument>

using qvtest::FakeReply;

namespace {

FakeReply data(const char *json) {
    return FakeReply::json(QJsonObject{{"data", QJsonDocument::fromJson(json).object()}});
}

} // namespace

class QVAuthRequestManagerTest : public OnlineServiceTest {
protected:
    void SetUp() override {
        OnlineServiceTest::SetUp();
        notifications = 0;
        token = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("kUserDidChangedNotification"), [this](const QVariantMap &) { ++notifications; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        OnlineServiceTest::TearDown();
    }
    int profileCount() const { return count(QVAuthProfile::storeClassName()); }
    void signIn() {
        import(QVAuthProfile::storeClassName(), QVariantMap{{"id", 7}, { "username", "ann" }});
        QVAuthService::setAuthToken(QStringLiteral("tok-1"));
    }

    int notifications = 0;
    platform::NotificationCenter::Token token = 0;
};

TEST_F(QVAuthRequestManagerTest, EachRequestCarriesTheHeaderOfTheStoredToken) {
    backend.route("*", QStringLiteral("/v2/api/*"), data(R"({})"));
    struct Case {
        const char *name;
        QString storedToken;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {"signed out", QString(), "Basic Pq7vLm2XcR9tWz4YbN8sKd3HfJ6gTu1VaE5yQi0oMnB"},
        {"signed in", QStringLiteral("tok-1"), "Bearer tok-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVAuthService::setAuthToken(c.storedToken);
        backend.clearRequests();
        Calls<QVariant> success;
        QVAuthRequestManager::getUserSuccess(success.block(), {});
        QVAuthRequestManager::resetEmail(QStringLiteral("ann@example.org"), success.block(), {});
        ASSERT_TRUE(settle(success, 2));
        ASSERT_EQ(backend.requestCount(), 2);
        for (const qvtest::RecordedRequest &request : backend.requests())
            EXPECT_EQ(request.header("Authorization"), c.expected) << request.path.toStdString();
        EXPECT_EQ(backend.requests().first().queryValue("platform"), QStringLiteral("macOS"));
    }
}

TEST_F(QVAuthRequestManagerTest, LoginStoresOneProfileAndTheTokenAndAnnouncesItBeforeSuccess) {
    signIn(); // an earlier account is forgotten first
    backend.route(
        "POST", QStringLiteral("/v2/api/auth/login"),
        data(
            R"({"user": {"id": 12, "username": "bob", "email": "bob@example.org"}, "bearerToken": "tok-2"})"));
    int notificationsAtSuccess = -1;
    Calls<platform::Error> failure;
    QVAuthRequestManager::loginWithEmail(
        "bob@example.org", "secret", "en", [&](const QVariant &) { notificationsAtSuccess = notifications; },
        failure.block());
    ASSERT_TRUE(qvtest::waitUntil([&] { return notificationsAtSuccess >= 0; }));
    EXPECT_EQ(notificationsAtSuccess, 1);
    EXPECT_EQ(profileCount(), 1);
    EXPECT_EQ(QVAuthService::userId(), std::optional<qint64>(12));
    EXPECT_EQ(QVAuthService::authToken(), QStringLiteral("tok-2"));
    const qvtest::RecordedRequest request = backend.lastRequest();
    EXPECT_EQ(request.header("Authorization"), "Basic Pq7vLm2XcR9tWz4YbN8sKd3HfJ6gTu1VaE5yQi0oMnB");
    EXPECT_EQ(request.jsonObject().value("platform").toString(), QStringLiteral("macOS"));
    // Later requests carry the new token.
    EXPECT_EQ(QVAuthRequestManager::authorizationHeaderValue(), QStringLiteral("Bearer tok-2"));
    EXPECT_EQ(failure.count, 0);
}

TEST_F(QVAuthRequestManagerTest, SignInRepliesStoreWhatTheyHold) {
    struct Case {
        const char *name;
        const char *path;
        const char *reply;
        bool expectToken;
    };
    const QList<Case> cases = {
        {"login without token", "/v2/api/auth/login", R"({"user": {"id": 3, "username": "cy"}})", false},
        {"registration", "/v2/api/auth/registration",
         R"({"user": {"id": 4, "username": "di"}, "bearerToken": "t4"})", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("POST", QString::fromLatin1(c.path), data(c.reply));
        Calls<QVariant> success;
        if (QByteArray(c.path).endsWith("login"))
            QVAuthRequestManager::loginWithEmail("a@b.c", "pw", "en", success.block(), {});
        else
            QVAuthRequestManager::registerUserWithName("di", "a@b.c", "pw", {}, {}, "en_GB", success.block(),
                                                       {});
        ASSERT_TRUE(settle(success));
        EXPECT_EQ(profileCount(), 1);
        EXPECT_EQ(QVAuthService::authToken().isEmpty(), !c.expectToken);
    }
}

TEST_F(QVAuthRequestManagerTest, ProfileRefreshWhileSignedInReadsTheReplyItself) {
    signIn();
    backend.route("GET", QStringLiteral("/v2/api/user"),
                  data(R"({"id": 7, "username": "ann", "email": "new@example.org"})"));
    Calls<QVariant> success;
    QVAuthRequestManager::getUserSuccess(success.block(), {});
    ASSERT_TRUE(settle(success));
    EXPECT_EQ(profileCount(), 1);
    EXPECT_EQ(QVAuthService::userEmail(), QStringLiteral("new@example.org"));
    EXPECT_EQ(notifications, 0);
}

TEST_F(QVAuthRequestManagerTest, LogoutForgetsTheAccountOnlyWhenTheBackendAgrees) {
    struct Case {
        const char *name;
        FakeReply reply;
        bool signedOutAfter;
    };
    const QList<Case> cases = {
        {"refused", FakeReply::json({{"err", "nope"}}, 500), false},
        {"accepted", FakeReply::json({{"ok", true}}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        notifications = 0;
        backend.route("POST", QStringLiteral("/v2/api/auth/logout"), c.reply);
        Calls<> success;
        Calls<platform::Error> failure;
        QVAuthRequestManager::logoutSuccess(success.block(), failure.block());
        ASSERT_TRUE(qvtest::waitUntil([&] { return success.count + failure.count > 0; }));
        EXPECT_EQ(success.count, c.signedOutAfter ? 1 : 0);
        EXPECT_EQ(profileCount(), c.signedOutAfter ? 0 : 1);
        EXPECT_EQ(QVAuthService::authToken().isEmpty(), c.signedOutAfter);
        EXPECT_EQ(notifications, c.signedOutAfter ? 1 : 0);
    }
}

TEST_F(QVAuthRequestManagerTest, FailedLoginLeavesTheApplicationSignedOut) {
    signIn();
    backend.route("POST", QStringLiteral("/v2/api/auth/login"),
                  FakeReply::json({{"err", "Wrong password"}}, 401));
    Calls<platform::Error> failure;
    QVAuthRequestManager::loginWithEmail("ann@example.org", "bad", "en", {}, failure.block());
    ASSERT_TRUE(settle(failure));
    EXPECT_EQ(failure.arg<0>().code(), 401);
    EXPECT_EQ(profileCount(), 0);
    EXPECT_TRUE(QVAuthService::authToken().isEmpty());
    EXPECT_EQ(notifications, 0);
}
