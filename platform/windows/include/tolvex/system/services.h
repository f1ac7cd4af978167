#pragma once

// The system's services under one set of names, so that a host composed of
// them builds on every system: this is Windows' (platform/linux has the same
// header for Linux). The makers of the rest are in common/system_makers.h.
#include "tolvex/common/system_makers.h"
#include "tolvex/windows/handle_run_loop.h"
#include "tolvex/windows/locale_dates.h"
#include "tolvex/windows/windows_console.h"
#include "tolvex/windows/windows_device_facts.h"
#include "tolvex/windows/windows_reachability.h"
#include "tolvex/windows/windows_wall_clock.h"

namespace tolvex::system {

inline constexpr const char* kName = "windows";

using RunLoop = windows_host::HandleRunLoop;
using WallClock = windows_host::WindowsWallClock;
using Reachability = windows_host::WindowsReachability;
using DeviceFacts = windows_host::WindowsDeviceFacts;
using Console = windows_host::WindowsConsole;
using windows_host::localeMediumDate;

}  // namespace tolvex::system
