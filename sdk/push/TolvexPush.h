#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <vector>

// Push registration: the device token reaches the user record, so that the
// next login carries it.
class TOLVEX_EXPORT TolvexPush {
 public:
  // Stores the token as lower-case hexadecimal text; a missing token does nothing.
  static void registerPushToken(const std::vector<std::uint8_t>* token);
};
