#pragma once

// What the headless host takes from the system it runs on: the run loop, the
// real clock, the network check and the locale's dates.
#ifdef _WIN32
#include "tolvex/windows/handle_run_loop.h"
#include "tolvex/windows/locale_dates.h"
#include "tolvex/windows/windows_reachability.h"
#include "tolvex/windows/windows_wall_clock.h"
#else
#include "tolvex/linux/linux_reachability.h"
#include "tolvex/linux/linux_wall_clock.h"
#include "tolvex/linux/locale_dates.h"
#include "tolvex/linux/poll_run_loop.h"
#endif

namespace tolvex::headless {

#ifdef _WIN32
using SystemRunLoop = windows_host::HandleRunLoop;
using SystemWallClock = windows_host::WindowsWallClock;
using SystemReachability = windows_host::WindowsReachability;
using windows_host::localeMediumDate;
#else
using SystemRunLoop = linux_host::PollRunLoop;
using SystemWallClock = linux_host::LinuxWallClock;
using SystemReachability = linux_host::LinuxReachability;
using linux_host::localeMediumDate;
#endif

}  // namespace tolvex::headless
