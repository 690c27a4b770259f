// A module for the on-demand loader's tests: built once with this build's identity, once
// with another build's (StaleBuild.cpp) and once with none.
#include <cstdlib>

// Marks the environment as the module loads: a test can tell whether any of its code ran.
__attribute__((constructor)) static void markLoaded() {
    setenv("QV_TEST_MODULE_RAN", "1", 1);
}

extern "C" __attribute__((visibility("default"))) int qvTestModuleAnswer() {
    return 42;
}
