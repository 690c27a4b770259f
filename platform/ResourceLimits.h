#pragma once

#include <QtGlobal>

namespace platform {

// The limits the user or the session set on this process, and what it holds against them.
//
//   ResourceLimits::raiseDescriptorLimit();          // first thing in main
//   const ResourceLimits::Use fds = ResourceLimits::descriptors();
//   if (fds.limited() && fds.left() < needed) refuse();
namespace ResourceLimits {

// A soft limit (0 when there is none) and what is in use against it, in the limit's unit.
struct Use {
    quint64 limit = 0;
    quint64 used = 0;
    bool limited() const { return limit != 0; }
    quint64 left() const { return limit > used ? limit - used : 0; }
};

// Sessions leave the soft limit of open descriptors low (1024) for old programs that use
// select(); this one never does, and a web engine or many packages open far more. So the soft
// limit goes up to the hard one, as desktop programs raise it. Returns the soft limit now.
quint64 raiseDescriptorLimit();

// Descriptors open now against RLIMIT_NOFILE.
Use descriptors();
// Bytes of address space mapped now (VmSize) against RLIMIT_AS.
Use addressSpace();

} // namespace ResourceLimits

} // namespace platform
