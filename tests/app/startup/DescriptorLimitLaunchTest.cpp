// The program as a session with a low soft descriptor limit starts it.
#include "support/EventLoop.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The soft "Max open files" of a process; 0 when it cannot be read.
quint64 softDescriptorLimit(qint64 pid) {
    // Reads the kernel's per-process limits table. mid(14) skips the 14 characters of "Max open
    // files", and the first field left is the soft value. A missing file or a missing line gives
    // 0.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    for (const QByteArray &line :
         limits.open(QIODevice::ReadOnly) ? limits.readAll().split('\n') : QByteArrayList())
        if (line.startsWith("Max open files"))
            return line.mid(14).simplified().split(' ').first().toULongLong(); // "unlimited": 0
    return 0;
}

} // namespace

TEST(DescriptorLimitLaunch, TheProgramRaisesItsSoftDescriptorLimitToTheHardOne) {
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    // With a hard limit of 64 or below, the shell's 64 could not be raised, so there is nothing to
    // observe.
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max <= 64)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString pidFile = home.filePath(QStringLiteral("pid"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_HOME"), home.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("QV_NETWORK_STATUS"), QStringLiteral("offline"));
    program.setProcessEnvironment(environment);
    // A bus of its own, so that it never hands over to another test's window.
    program.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"),
                   QStringLiteral("ulimit -Sn 64 && echo $$ >\"$1\" && exec \"$0\""),
                   QStringLiteral(QV_APP_BINARY), pidFile});
    qint64 pid = 0;
    // bash writes its own pid and then execs the program, which keeps that pid. The check waits
    // until /proc shows that pid running the program binary rather than bash.
    const auto isProgram = [&] {
        QFile file(pidFile);
        pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        return pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
                              QFileInfo(QStringLiteral(QV_APP_BINARY)).canonicalFilePath();
    };
    ASSERT_TRUE(qvtest::waitUntil(isProgram, 30000));
    // Waits for the soft limit to move off the 64 the shell set.
    EXPECT_TRUE(qvtest::waitUntil([&] { return softDescriptorLimit(pid) != 64; }, 10000));
    // An unlimited hard limit reads back as "unlimited", which toULongLong turns into 0, so 0 is
    // the expected value then.
    EXPECT_EQ(softDescriptorLimit(pid), own.rlim_max == RLIM_INFINITY ? 0 : own.rlim_max);
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000));
}
