#pragma once

#include <string>

namespace tolvex::linux_host {

// Whether posix_spawnp would find an executable of that name: a name with a
// slash is taken as a path, others are looked up on PATH.
bool executableOnPath(const std::string& name);

}  // namespace tolvex::linux_host
