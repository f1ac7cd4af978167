#pragma once

// The system's services under one set of names, so that a host composed of
// them builds on every system: this is Linux's (platform/windows has the
// same header for Windows). The makers of the rest are in
// common/system_makers.h.
#include "tolvex/common/system_makers.h"
#include "tolvex/linux/linux_device_facts.h"
#include "tolvex/linux/linux_reachability.h"
#include "tolvex/linux/linux_wall_clock.h"
#include "tolvex/linux/locale_dates.h"
#include "tolvex/linux/poll_run_loop.h"
#include "tolvex/linux/stderr_console.h"

namespace tolvex::system {

inline constexpr const char* kName = "linux";

using RunLoop = linux_host::PollRunLoop;
using WallClock = linux_host::LinuxWallClock;
using Reachability = linux_host::LinuxReachability;
using DeviceFacts = linux_host::LinuxDeviceFacts;
using Console = linux_host::StderrConsole;
using linux_host::localeMediumDate;

}  // namespace tolvex::system
