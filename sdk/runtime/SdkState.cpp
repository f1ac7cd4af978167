#include "runtime/SdkState.h"

namespace tolvex {

SdkState& state() {
  static SdkState* const instance = new SdkState();  // never destroyed
  return *instance;
}

void updateAccountInfoViewController() {
  const SdkState& current = state();
  if (!current.accountInfoViewController || !current.updateAccountInfoControls) return;
  // The refresh may close the screen and clear the hook: call a copy.
  const auto update = current.updateAccountInfoControls;
  update();
}

void resetStateForTesting() { state() = SdkState(); }

}  // namespace tolvex
