// Whether this process's memory limits (`ulimit -v`, `ulimit -d`) leave room for a model.
//
// Past a limit the runtime does not fail cleanly: libtorch's static set-up throws while it is
// being loaded (the process aborts), its thread pool waits for ever for threads it could not
// start, and OpenBLAS retries a buffer it cannot map for ever, in every thread it runs. So nothing
// that may reach a limit is started: a model loads only when the room left under each limit
// covers the runtime, the model and a run, and a text runs only when the room left covers a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synaptra {

// One limit and what the process holds against it; limit 0 when there is none.
struct MemoryUse {
    uint64_t limit = 0;
    uint64_t used = 0;
};

// The runtime once loaded and run (libtorch, its BLAS, their threads and buffers), measured with
// a demo model: a fixed part (the libraries) and a part for each CPU the process may use, on
// which OpenBLAS starts a thread with its own buffer as it loads (139 MB each). Address space
// maps every library; data counts only what is written.
constexpr uint64_t kRuntimeAddressBytes = 512ull << 20;
constexpr uint64_t kRuntimeDataBytes = 32ull << 20;
constexpr uint64_t kRuntimeBytesPerCpu = 144ull << 20;
// What a run needs beyond the loaded model, for the longest rows the engine gives it.
constexpr uint64_t kRunBytes = 64ull << 20;
// A loaded model takes about this many times its files (weights, then the graph made of them).
constexpr uint64_t kModelFactor = 3;

// The runtime's share under a limit whose fixed part is `fixedBytes`, for `cpus` CPUs.
uint64_t runtimeBytes(uint64_t fixedBytes, int cpus);
// The CPUs this process may run on, as OpenBLAS counts them.
int usableCpus();

// The process's address space (RLIMIT_AS against VmSize) and data (RLIMIT_DATA against VmData).
MemoryUse addressSpaceUse();
MemoryUse dataUse();

// The sizes of the files, or of the regular files under a folder, added up.
uint64_t bytesOfFiles(const std::vector<std::string> &paths);

// Bytes a model of `modelBytes` needs under the limit whose runtime share is `runtimeBytes`:
// that share only while the runtime is not loaded yet, then the model and a run.
uint64_t bytesForModel(uint64_t modelBytes, uint64_t runtimeBytes, bool runtimeLoaded);

// Empty when `use` leaves `needed` bytes; otherwise the engine's message, naming the limit.
std::string memoryShortfall(const MemoryUse &use, uint64_t needed);

// The first shortfall of the process under its two limits, given what each needs; empty if none.
std::string processMemoryShortfall(uint64_t addressBytes, uint64_t dataBytes);

} // namespace synaptra
