#pragma once

#include <string>

#include "sdk_fixture.h"
#include "tolvex/headless/headless_notifications.h"
#include "tolvex/platform/notifications.h"

namespace tolvex::pushtest {

// The SDK on the headless host's virtual clock, with the host's notification
// events going to the facade's hooks as the application's delegate would
// send them.
class PushTest : public testing::SdkTest {
 protected:
  void SetUp() override;

  headless::HeadlessNotifications& notifications() { return host().notificationCenter(); }
  // The scheduled notifications as the headless state shows them.
  nlohmann::json scheduled() { return host().state()["notifications"]["scheduled"]; }
  // The application leaves for the background, then comes back (its state
  // turns active one second later).
  static void enterBackground();
  static void enterForeground();
};

}  // namespace tolvex::pushtest
