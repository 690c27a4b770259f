#include "platform/ProblemReporter.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::UserDefaults;

namespace {

unsigned modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

TEST(UserDefaultsFile, IsReadableByItsOwnerOnlyWhetherNewOrOld) {
    struct Case {
        const char *name;
        bool existed;
    };
    for (const Case &c : {Case{"a new file", false}, Case{"a file left world-readable", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config/user-defaults.ini"));
        if (c.existed) {
            QDir().mkpath(dir.filePath(QStringLiteral("config")));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[General]\nkept=yes\n");
            file.close();
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        {
            UserDefaults defaults(path);
            defaults.setObject(QStringLiteral("secret-token"), QStringLiteral("kUserDefaultsTokenKey"));
            EXPECT_EQ(modeOf(path), 0600u);
        }
        UserDefaults reopened(path);
        EXPECT_EQ(reopened.stringForKey(QStringLiteral("kUserDefaultsTokenKey")),
                  QStringLiteral("secret-token"));
        EXPECT_EQ(reopened.boolForKey(QStringLiteral("kept")), c.existed);
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

// A tool that only reads the settings leaves no file of its own; one that does not read is not written over.
TEST(UserDefaultsFile, OnlyAWriteMakesTheFileAndOneThatDoesNotReadIsKeptAside) {
    using Use = void (*)(UserDefaults &&);
    const Use store = [](UserDefaults &&d) { d.setObject("en", "a"); };
    const Use registerDefaults = [](UserDefaults &&d) { d.registerDefaults({{"a", 1}}); };
    // What is done, whether the file is then made and one that was there set aside, and what it held.
    const std::tuple<const char *, Use, bool, bool, QByteArray> cases[] = {
        {"read", [](UserDefaults &&d) { d.stringForKey("a"); }, false, false, {}},
        {"defaults registered", registerDefaults, false, false, {}},
        {"an absent key removed", [](UserDefaults &&d) { d.removeObject("a"); }, false, false, {}},
        {"a value stored", store, true, false, {}},
        {"a section never closed", store, true, true, "[General\nkUserDefaultsTokenKey=secret-token\n"},
        {"zeros left by a crash", store, true, true, QByteArray(512, '\0')},
        {"a sound file", store, true, false, "[General]\nkept=yes\n"},
    };
    for (const auto &[name, use, made, setAside, before] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QDir config(dir.filePath(QStringLiteral("config")));
        const QString path = config.filePath(QStringLiteral("user-defaults.ini"));
        QFile file(path);
        ASSERT_TRUE(before.isEmpty() || (config.mkpath(".") && file.open(QIODevice::WriteOnly) &&
                                         file.write(before) == before.size()));
        file.close();
        use(UserDefaults(path));
        EXPECT_EQ(QFile::exists(path), made);
        const QStringList aside = config.entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), setAside ? 1 : 0);
        QFile kept(config.filePath(aside.value(0)));
        EXPECT_TRUE(aside.isEmpty() || (kept.open(QIODevice::ReadOnly) && kept.readAll() == before));
        EXPECT_EQ(UserDefaults(path).stringForKey("a"), made ? QStringLiteral("en") : QString());
    }
}

TEST(UserDefaultsFile, UnwritableLocationKeepsValuesInMemoryAndIsReportedOnce) {
    // A regular file where the folder should be: no write can succeed, even for root.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("home")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList reported;
    platform::setProblemHandler([&](const QString &name, const QVariantMap &) { reported << name; });

    UserDefaults defaults(dir.filePath(QStringLiteral("home/config/user-defaults.ini")));
    defaults.setObject(QStringLiteral("en"), QStringLiteral("kUserDefaultAppLanguage"));
    defaults.setBool(true, QStringLiteral("TranslateByEnterSetting"));
    defaults.removeObject(QStringLiteral("TranslateByEnterSetting"));
    platform::setProblemHandler({});

    EXPECT_EQ(defaults.stringForKey(QStringLiteral("kUserDefaultAppLanguage")), QStringLiteral("en"));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("TranslateByEnterSetting")).isValid());
    EXPECT_EQ(reported, QStringList{QStringLiteral("User defaults not saved")});
}

// A folder in the settings file's place is never written over: set aside where it can be (the
// settings then start anew and are kept), left in place where it cannot, with the settings in memory
// only; named for the user either way. (A file without read permission: EarlyQuitTest, as another user.)
TEST(UserDefaultsFile, OneThatCannotBeReadIsNeverWrittenOverAndIsNamed) {
    const QString key = QStringLiteral("kUserDefaultAppLanguage");
    for (const bool movable : {true, false}) {
        SCOPED_TRACE(movable ? "movable" : "a folder of the kernel's, which no rename moves");
        QTemporaryDir dir;
        const QString path =
            movable ? dir.filePath(QStringLiteral("user-defaults.ini")) : QStringLiteral("/proc/self/task");
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")) || !movable);
        QString named;
        {
            UserDefaults defaults(path);
            defaults.registerDefaults({{key, QStringLiteral("en")}});
            EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("en"));
            defaults.setObject(QStringLiteral("fr"), key);
            EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("fr"));
            EXPECT_EQ(defaults.isMemoryOnly(), !movable);
            named = defaults.unreadableFile();
        }
        EXPECT_TRUE(movable ? named.startsWith(path + ".damaged-") && QFileInfo(named + "/inside").isDir()
                            : named == path);
        // Kept in the new file, or in memory only.
        EXPECT_EQ(UserDefaults(path).stringForKey(key), movable ? QStringLiteral("fr") : QString());
    }
}
