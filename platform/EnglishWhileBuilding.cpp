/*
 * Counts live guards on each thread, so nested guards keep active() true until the outermost one
 * ends.
 */
#include "EnglishWhileBuilding.h"

namespace platform {
namespace {
thread_local int t_building = 0;
} // namespace

EnglishWhileBuilding::EnglishWhileBuilding() {
    ++t_building;
}

EnglishWhileBuilding::~EnglishWhileBuilding() {
    --t_building;
}

bool EnglishWhileBuilding::active() {
    return t_building > 0;
}

} // namespace platform
