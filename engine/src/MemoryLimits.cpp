/*
 * Reads the process's soft RLIMIT_AS and RLIMIT_DATA and its VmSize and VmData from
 * /proc/self/status, estimates what the runtime, a model and a run would need, and turns a lack of
 * room into the kMemoryTooLow message. A limit of 0 stands for no limit: usage is then not read
 * and any need fits. The address-space limit is checked before the data limit, and the data limit
 * is reported only when the first leaves room.
 */
#include "MemoryLimits.h"

#include "EngineMessages.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace synaptra {

namespace {

uint64_t softLimit(int resource) {
    rlimit limit{};
    // A limit that cannot be read and an unlimited one both give 0, so both count as no limit.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}

// A "Vm...:  1234 kB" line of /proc/self/status, in bytes; 0 when it cannot be read.
uint64_t statusBytes(const std::string &field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matching the field with its colon keeps one field from matching a longer name that
        // starts the same way.
        if (line.compare(0, field.size() + 1, field + ":") != 0)
            continue;
        std::istringstream value(line.substr(field.size() + 1));
        uint64_t kilobytes = 0;
        value >> kilobytes;
        // kB to bytes: 1234 kB gives 1263616 bytes.
        return kilobytes << 10;
    }
    return 0;
}

std::string megabytes(uint64_t bytes) {
    // Rounds up, so 1 byte shows as "1 MB" and exactly 1048576 bytes also shows as "1 MB".
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

} // namespace

// What the process holds is read only under a limit: every run asks.
MemoryUse addressSpaceUse() {
    const uint64_t limit = softLimit(RLIMIT_AS);
    return {limit, limit == 0 ? 0 : statusBytes("VmSize")};
}

MemoryUse dataUse() {
    const uint64_t limit = softLimit(RLIMIT_DATA);
    return {limit, limit == 0 ? 0 : statusBytes("VmData")};
}

uint64_t bytesOfFiles(const std::vector<std::string> &paths) {
    namespace fs = std::filesystem;
    uint64_t total = 0;
    const auto add = [&](const fs::path &path) {
        std::error_code error;
        // Entries that are not regular files, or whose size cannot be read, add 0.
        const uintmax_t size = fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
        total += error ? 0 : size;
    };
    for (const std::string &path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            add(path);
            continue;
        }
        // Iteration stops at the first error, keeping the sum reached so far.
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            add(it->path());
    }
    return total;
}

uint64_t runtimeBytes(uint64_t fixedBytes, int cpus) {
    // For example, a fixed part of 512 MB on 4 CPUs gives 512 + 4 × 144 = 1088 MB; a CPU count of
    // 0 or less counts as 1.
    return fixedBytes + kRuntimeBytesPerCpu * static_cast<uint64_t>(cpus > 0 ? cpus : 1);
}

int usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the CPUs this process may run on; the online count is used
    // when the mask cannot be read.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

uint64_t bytesForModel(uint64_t modelBytes, uint64_t runtimeBytes, bool runtimeLoaded) {
    // For example, 100 MB of files with the runtime not loaded yet, under the address limit on 4
    // CPUs, needs 1088 + 300 + 64 = 1452 MB.
    return (runtimeLoaded ? 0 : runtimeBytes) + modelBytes * kModelFactor + kRunBytes;
}

std::string memoryShortfall(const MemoryUse &use, uint64_t needed) {
    // The limit > used test comes first so that a process already past its limit reports a
    // shortfall instead of wrapping the unsigned subtraction.
    if (use.limit == 0 || (use.limit > use.used && use.limit - use.used >= needed))
        return {};
    return std::string(kMemoryTooLow) + " (it needs about " + megabytes(use.used + needed) +
           ", the limit is " + megabytes(use.limit) + ")";
}

std::string processMemoryShortfall(uint64_t addressBytes, uint64_t dataBytes) {
    std::string shortfall = memoryShortfall(addressSpaceUse(), addressBytes);
    return shortfall.empty() ? memoryShortfall(dataUse(), dataBytes) : shortfall;
}

} // namespace synaptra
