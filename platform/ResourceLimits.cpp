/*
 * Reads this process's soft limits with getrlimit and measures current use against them from
 * /proc/self. An unlimited or unreadable limit is reported as 0, so Use::limited() is false for
 * it.
 */
#include "platform/ResourceLimits.h"

#include <QFile>

#include <dirent.h>
#include <sys/resource.h>

namespace platform::ResourceLimits {

namespace {

quint64 softLimit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}

} // namespace

quint64 raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // If setrlimit fails, the old soft limit stays, and that is what gets returned.
    if (limit.rlim_cur != limit.rlim_max) {
        const rlim_t soft = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            limit.rlim_cur = soft;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 0 : limit.rlim_cur;
}

Use descriptors() {
    Use use{softLimit(RLIMIT_NOFILE), 0};
    DIR *open = opendir("/proc/self/fd");
    if (open == nullptr)
        return use;
    // Every entry except "." and ".." is one open descriptor.
    while (const dirent *entry = readdir(open))
        if (entry->d_name[0] != '.')
            ++use.used;
    closedir(open); // its own descriptor was counted: one the caller may soon need anyway
    return use;
}

Use addressSpace() {
    Use use{softLimit(RLIMIT_AS), 0};
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return use;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            use.used = line.mid(7).trimmed().split(' ').first().toULongLong() << 10;
    return use;
}

} // namespace platform::ResourceLimits
