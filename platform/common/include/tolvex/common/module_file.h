#pragma once

#include <filesystem>
#include <string>

namespace tolvex::common {

// The file the SDK's code was loaded from: libtolvex.so (libtolvex.dll), or the program it is
// linked into; empty when the system cannot tell. Resources are found
// relative to it, so an installed copy may be moved as a whole.
std::filesystem::path sdkModuleFile();

// The running program's name (its file name without folders), empty when unknown.
std::string programName();

}  // namespace tolvex::common
