#include "platform/BackendConfig.h"
#include "platform/AppPaths.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "support/EventLoop.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace platform;

TEST(BackendConfig, EnvironmentOverridesDefaultAndTrailingSlashIsDropped) {
    qputenv("QV_API_HOST", "http://127.0.0.1:4567/");
    EXPECT_EQ(BackendConfig::apiHost().toString(), QStringLiteral("http://127.0.0.1:4567"));
    qunsetenv("QV_API_HOST");
    EXPECT_EQ(BackendConfig::apiHost().host(), QStringLiteral("api.quorvalde.example"));
    EXPECT_EQ(BackendConfig::apiHost().scheme(), QStringLiteral("https"));
}

TEST(BackendConfig, ProgrammaticOverrideWinsOverEnvironmentUntilCleared) {
    qputenv("QV_ACCOUNT_HOST", "http://127.0.0.1:1");
    BackendConfig::overrideHost("QV_ACCOUNT_HOST", QUrl(QStringLiteral("http://127.0.0.1:2/")));
    EXPECT_EQ(BackendConfig::accountHost().toString(), QStringLiteral("http://127.0.0.1:2"));
    BackendConfig::overrideHost("QV_ACCOUNT_HOST", QUrl());
    EXPECT_EQ(BackendConfig::accountHost().port(), 1);
    qunsetenv("QV_ACCOUNT_HOST");
}

namespace {

QStringList g_warnings;
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtWarningMsg)
        g_warnings << message;
}

} // namespace

TEST(BackendConfig, UnusableHostValuesAreLoggedOnceAndTheDefaultUsed) {
    struct Case {
        const char *value;
        const char *expected; // empty: the default
    };
    const Case cases[] = {
        {"http://127.0.0.1:4567/", "http://127.0.0.1:4567"},
        {"https://api.example.org/prefix/", "https://api.example.org/prefix"},
        {"http://127.0.0.1:70000", ""},
        {"http://127.0.0.1:4567?x=1", ""},
        {"http://127.0.0.1:4567/#f", ""},
        {"ftp://127.0.0.1", ""},
        {"127.0.0.1:4567", ""},
        {"http://user:secret@127.0.0.1", ""},
        {"http://user:secret@127.0.0.1:99999", ""},
        {"http://", ""},
        {" http://127.0.0.1:4567/\n", "http://127.0.0.1:4567"},
        {"HTTP://[::1]:8080", "http://[::1]:8080"},
        {"http://127.0.0.1:4567/?", ""},
        {"http://127.0.0.1:0", ""},
    };
    const QUrl fallback(QStringLiteral("https://api.quorvalde.example"));
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        g_warnings.clear();
        qputenv("QV_API_HOST", c.value);
        BackendConfig::checkEnvironment();
        const QUrl resolved = BackendConfig::apiHost();
        const QUrl again = BackendConfig::apiHost();
        if (*c.expected) {
            EXPECT_EQ(resolved.toString(), QString::fromLatin1(c.expected));
            EXPECT_TRUE(g_warnings.isEmpty());
        } else {
            EXPECT_EQ(resolved, fallback);
            EXPECT_EQ(again, fallback);
            ASSERT_EQ(g_warnings.size(), 1) << "one line per bad value, however often it is read";
            EXPECT_TRUE(g_warnings.first().contains(QStringLiteral("QV_API_HOST")))
                << qPrintable(g_warnings.first());
            EXPECT_FALSE(g_warnings.first().contains(QStringLiteral("secret"))) << "no password in the log";
        }
    }
    qInstallMessageHandler(previous);
    qunsetenv("QV_API_HOST");
}

TEST(BackendConfig, DocumentSocketFollowsTheApiHostUnlessItsOwnValueIsUsable) {
    struct Case {
        const char *apiHost;    // QV_API_HOST, or nothing
        const char *socketHost; // QV_DOCUMENT_SOCKET_HOST, or nothing
        const char *expected;
        bool warns;
    };
    const Case cases[] = {
        {nullptr, nullptr, "wss://api.quorvalde.example", false},
        {"http://127.0.0.1:4567/base/", nullptr, "ws://127.0.0.1:4567/base", false},
        {"https://api.example.org:8443", nullptr, "wss://api.example.org:8443", false},
        {"http://127.0.0.1:4567", "ws://127.0.0.1:5678/", "ws://127.0.0.1:5678", false},
        {nullptr, "wss://sockets.example.org", "wss://sockets.example.org", false},
        // An HTTP address names the wrong protocol: the API host's socket is used instead.
        {"http://127.0.0.1:4567", "http://127.0.0.1:5678", "ws://127.0.0.1:4567", true},
        {nullptr, "ws://127.0.0.1:5678?x=1", "wss://api.quorvalde.example", true},
    };
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.apiHost ? c.apiHost : "-") + " / " + (c.socketHost ? c.socketHost : "-"));
        g_warnings.clear();
        if (c.apiHost)
            qputenv("QV_API_HOST", c.apiHost);
        else
            qunsetenv("QV_API_HOST");
        if (c.socketHost)
            qputenv("QV_DOCUMENT_SOCKET_HOST", c.socketHost);
        else
            qunsetenv("QV_DOCUMENT_SOCKET_HOST");
        EXPECT_EQ(BackendConfig::documentSocketHost().toString(), QString::fromLatin1(c.expected));
        EXPECT_EQ(g_warnings.size(), c.warns ? 1 : 0);
    }
    qInstallMessageHandler(previous);
    qunsetenv("QV_API_HOST");
    qunsetenv("QV_DOCUMENT_SOCKET_HOST");

    // Tests point the socket at a fake endpoint like any other host.
    BackendConfig::overrideHost("QV_DOCUMENT_SOCKET_HOST", QUrl(QStringLiteral("ws://127.0.0.1:7/")));
    EXPECT_EQ(BackendConfig::documentSocketHost().toString(), QStringLiteral("ws://127.0.0.1:7"));
    BackendConfig::overrideHost("QV_DOCUMENT_SOCKET_HOST", QUrl());
    EXPECT_EQ(BackendConfig::documentSocketHost().scheme(), QStringLiteral("wss"));
}

TEST(AppPaths, RootPlacesEveryFolderBelowIt) {
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    EXPECT_TRUE(AppPaths::caches().startsWith(dir.path()));
    EXPECT_TRUE(AppPaths::state().startsWith(dir.path()));
    EXPECT_NE(AppPaths::caches(), AppPaths::state());
    EXPECT_NE(AppPaths::documents(), AppPaths::config());
    EXPECT_TRUE(AppPaths::autostart().startsWith(dir.path()));
    EXPECT_NE(AppPaths::autostart(), AppPaths::config());
    AppPaths::setRoot(QString());
    EXPECT_TRUE(AppPaths::autostart().endsWith(QStringLiteral("/autostart")));
    EXPECT_FALSE(AppPaths::caches().startsWith(dir.path()));
}

TEST(Error, DefaultIsNullAndDescriptionFallsBackToUserInfo) {
    Error none;
    EXPECT_TRUE(none.isNull());
    Error withInfo(QStringLiteral("com.translator"), -202, QString(),
                   {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("missing package")}});
    EXPECT_FALSE(withInfo.isNull());
    EXPECT_EQ(withInfo.localizedDescription(), QStringLiteral("missing package"));
    Error plain(QStringLiteral("x"), 5);
    EXPECT_TRUE(plain.localizedDescription().contains(QStringLiteral("x")));
}

TEST(MainQueue, BlocksRunLaterOnTheMainThreadInOrder) {
    QStringList order;
    dispatchAsyncMain([&] { order << QStringLiteral("a"); });
    order << QStringLiteral("sync");
    QThread *worker = QThread::create([&] {
        dispatchAsyncMain([&] {
            EXPECT_TRUE(isMainThread());
            order << QStringLiteral("b");
        });
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(qvtest::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("sync"), QStringLiteral("a"), QStringLiteral("b")}));
}
