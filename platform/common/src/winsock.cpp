/*
 * Starts Winsock once, on first use, even with several threads calling; a failure is remembered
 * too.
 */
#include "tolvex/common/winsock.h"

#include <winsock2.h>

namespace tolvex::common {

bool ensureWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace tolvex::common
