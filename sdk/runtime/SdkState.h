#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tolvex/TolvexTypes.h"

class TolvexDevice;
class TolvexUser;
struct TolvexSDKDelegate;

namespace tolvex {

// The SDK's configuration and sign-in state: the facade's fields, in a leaf
// that every layer reads and writes without reaching up to the facade.
struct SdkState {
  std::int32_t serviceMode = kServiceModeBeta;
  // Nobody is signed in until a login or the cache says otherwise.
  std::int32_t platformType = kPlatformNone;
  std::int32_t versionNumber = 0;
  OptString sdkVersion;
  std::int32_t screenOrientation = 0;
  std::int64_t appState = 0;
  OptString gameKey;
  // The records are made by the layers that own their types, on first use
  // (currentDevice, currentUser, userSnapshot); installing a host drops the
  // device record so that it is made again from that host.
  std::shared_ptr<TolvexDevice> deviceInfo;
  std::shared_ptr<TolvexUser> userInfo;
  std::shared_ptr<TolvexUser> userInfoBefore;
  ScreenRef gameRootViewController;
  ScreenRef gameRootViewControllerOriginal;
  ScreenRef accountInfoViewController;
  // The screens the root is lent to while they are shown, each beside the
  // root it was before (ui/TolvexScreenController.h), oldest first.
  std::vector<std::pair<ScreenRef, ScreenRef>> gameRootLoans;
  // Set by the account-information screen while it shows: redraws its controls.
  std::function<void()> updateAccountInfoControls;
  std::shared_ptr<TolvexSDKDelegate> delegate;
  // While an event whose raiser must know it was taken is being raised: what
  // tells the raiser (see raiseTakenEvent).
  std::function<void()> eventTaken;
  bool isLoginLink = false;
  bool isCheckLinked = false;
  OptString oldPlatformName;
  OptString curPlatformName;
  // The remote notification the application was launched through, until the
  // SDK is initialised and routes it.
  std::shared_ptr<const JSON> launchNotification;
};

SdkState& state();

// Asks the account-information screen, when one is shown, to refresh its controls.
void updateAccountInfoViewController();

// Puts the state back to its initial values; for tests only.
void resetStateForTesting();

}  // namespace tolvex
