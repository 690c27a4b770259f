/*
 * Finds and opens the inference library once per process, resolves every function named in
 * InferenceFunctions.inc into one InferenceApi table, and hands that table out under a mutex. The
 * path comes from the environment override if it is set and not empty; otherwise it is the folder
 * of the module holding inferenceApi; otherwise it is the bare name. A failed load is not kept, so
 * the next call tries again. A successful load is kept for the life of the process. g_loaded
 * mirrors the last outcome so callers can check it without the lock and without starting a load.
 */
#include "InferenceLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace synaptra {

namespace {

constexpr const char *kLibraryName = "libsynaptra_inference.so";
constexpr const char *kLibraryEnv = "QV_INFERENCE_LIBRARY";

std::string libraryPath() {
    if (const char *overridden = std::getenv(kLibraryEnv); overridden != nullptr && *overridden != '\0')
        return overridden;
    Dl_info info{};
    // dladdr on one of this module's own functions names the file this code was loaded from, so
    // the library is looked for beside it; for example, a/b/libengine.so leads to
    // a/b/libsynaptra_inference.so.
    if (dladdr(reinterpret_cast<void *>(&inferenceApi), &info) != 0 && info.dli_fname != nullptr) {
        std::string self = info.dli_fname;
        const size_t slash = self.rfind('/');
        if (slash != std::string::npos)
            return self.substr(0, slash + 1) + kLibraryName;
    }
    // Without a folder, dlopen searches the dynamic loader's usual paths for the bare name.
    return kLibraryName;
}

std::atomic<bool> g_loaded{false};

struct Loaded {
    InferenceApi api;
    bool ok = false;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    const std::string path = libraryPath();
    // RTLD_NOW binds every symbol at open, so a missing dependency fails here rather than in the
    // middle of a run; RTLD_LOCAL keeps the library's symbols out of the global scope.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (handle == nullptr) {
        const char *reason = dlerror();
        loaded.error =
            "Cannot load the inference library " + path + ": " + (reason ? reason : "unknown error");
        return loaded;
    }
// The first listed function that does not resolve closes the handle and names itself in the error,
// leaving ok false.
#define SYNAPTRA_TF_FUNCTION(name)                                                                           \
    loaded.api.name = reinterpret_cast<decltype(loaded.api.name)>(dlsym(handle, #name));                     \
    if (loaded.api.name == nullptr) {                                                                        \
        loaded.error = "The inference library " + path + " lacks " #name;                                    \
        dlclose(handle);                                                                                     \
        return loaded;                                                                                       \
    }
#include "InferenceFunctions.inc"
#undef SYNAPTRA_TF_FUNCTION
    // The handle stays open for the life of the process: sessions may outlive any one caller.
    loaded.ok = true;
    return loaded;
}

} // namespace

const InferenceApi *inferenceApi(std::string &error) {
    static std::mutex mutex;
    static Loaded loaded;
    static bool attempted = false;
    std::lock_guard<std::mutex> lock(mutex);
    // Only a success is cached; after a failure each call reloads, so a library installed later
    // can still be picked up.
    if (!attempted || !loaded.ok) {
        loaded = load();
        attempted = true;
        g_loaded = loaded.ok;
    }
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    // Points into a function-local static that is reassigned only while it is not ok, so a
    // returned table never changes under its users.
    return &loaded.api;
}

bool inferenceApiLoaded() {
    return g_loaded;
}

} // namespace synaptra
