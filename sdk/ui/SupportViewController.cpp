/*
 * Builds the support menu's address from the SDK state and loads it, provided a player is known.
 */
#include "ui/SupportViewController.h"

#include <fmt/format.h>

#include "runtime/SdkState.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexUser.h"
#include "util/TolvexURL.h"

std::shared_ptr<SupportViewController> SupportViewController::create() {
  return instantiate<SupportViewController>(kIdentifier);
}

std::string SupportViewController::supportPageURL() {
  const tolvex::SdkState& sdk = tolvex::state();
  // Without a player the key is empty and the address is still built, as this can be called apart
  // from loadWebview.
  const std::string userKey = sdk.userInfo ? tolvex::textOrEmpty(sdk.userInfo->platformUID()) : std::string();
  // Encoded, unlike the raw insertion a hostile key would turn into other parameters.
  return fmt::format("{}/Service/CSCenter/menu.aspx?pGameIdx={}&pUserKey={}", tolvex::platformBaseURL(),
                     tolvex::percentEncode(tolvex::textOrEmpty(sdk.gameKey)), tolvex::percentEncode(userKey));
}

void SupportViewController::loadWebview() {
  if (!tolvex::state().userInfo) {
    // No page is requested without a player; the close control is shown so that the screen can
    // still be left.
    showCloseControl();
    return;
  }
  load(supportPageURL());
}
