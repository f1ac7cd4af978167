#include "push/TolvexPush.h"

#include <fmt/format.h>

#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"

void TolvexPush::registerPushToken(const std::vector<std::uint8_t>* token) {
  if (token == nullptr) return;
  std::string hex;
  hex.reserve(token->size() * 2);
  for (const std::uint8_t byte : *token) hex += fmt::format("{:02x}", byte);
  if (const auto user = tolvex::state().userInfo) {
    user->setPushToken(hex);
    TolvexLog::pushLog("[registerPushToken] pushToken : %@", tolvex::maskSecret(hex));
  }
}
