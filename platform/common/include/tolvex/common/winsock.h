#pragma once

// Windows only.
namespace tolvex::common {

// Starts Winsock 2.2 for the process once; answers whether it is there.
// Never cleaned up: sockets may be in use until the process ends.
bool ensureWinsock();

}  // namespace tolvex::common
