/*
 * Checks that a store file that is not a database leads to one record at the crash reporter once
 * installObjectStoreReporter() has run. The record carries ObjectStore's error domain, the
 * DamagedFile code and a movedTo path naming "damaged". Syslog output during the open is captured,
 * and only one info-level line mentioning the loss once is allowed.
 */
#include "RecordingCrashReporter.h"

#include "core/mapping/ObjectStoreReporting.h"

#include "platform/SystemLog.h"
#include "platform/store/Store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <syslog.h>

TEST(ObjectStoreReporting, ADamagedStoreFileReachesTheCrashReporter) {
    auto reporter = std::make_shared<RecordingCrashReporter>();
    const auto previous = platform::CrashReporter::shared();
    platform::CrashReporter::setShared(reporter);
    // Installed after the recording reporter is made the shared one.
    installObjectStoreReporter();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' stand where an SQLite file is expected, so the store must treat the file
    // as damaged.
    file.write(QByteArray(8192, 'x'));
    file.close();
    platform::StoreConfiguration config;
    config.path = path;
    config.schemaVersion = 112;
    config.classes = {platform::ObjectSchema(QStringLiteral("Thing"))
                          .property(QStringLiteral("name"), platform::PropertyType::String)};
    // The user is told in the window: the log gets one line, below the terminal's level, one count of the
    // loss.
    QList<QPair<int, QByteArray>> lines;
    // Captures syslog lines in the list instead of writing them.
    platform::SystemLog::setSyslogWriter([&lines](int priority, const QByteArray &text) {
        lines.append({priority, text});
    });
    // Opening still returns a store rather than failing.
    EXPECT_FALSE(platform::ObjectStore::open(config).isNull());
    platform::SystemLog::setSyslogWriter({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().first, LOG_USER | LOG_INFO);
    EXPECT_TRUE(!lines.first().second.contains('\n') && lines.first().second.count("lost") == 1)
        << lines.first().second.toStdString();

    // Restored before the fatal assertions below, so a failure does not leave the recorder
    // installed for later tests.
    platform::ObjectStore::setReporter({});
    platform::CrashReporter::setShared(previous);
    ASSERT_EQ(reporter->records.size(), 1);
    EXPECT_EQ(reporter->records.first().domain, QString::fromLatin1(platform::ObjectStore::kErrorDomain));
    EXPECT_EQ(reporter->records.first().code, platform::ObjectStore::DamagedFile);
    EXPECT_TRUE(reporter->records.first()
                    .userInfo.value(QStringLiteral("movedTo"))
                    .toString()
                    .contains(QStringLiteral("damaged")));
}
