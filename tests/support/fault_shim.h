#pragma once

#include <cstdlib>
#include <string>

#include "child_process.h"

namespace tolvex::testing {

// What loads the fault shim (fault_shim.c, at `shim`) into a child, with its
// settings (TOLVEX_FAULT_CALL, ...). In a sanitizer build the shim comes
// before the sanitizers' runtime, which is told not to mind.
inline EnvironmentChanges withFaultShim(const std::string& shim, EnvironmentChanges settings) {
  settings["LD_PRELOAD"] = shim;
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  return settings;
}

}  // namespace tolvex::testing
