#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge_env.h"

namespace tolvex::bridgetest {

// The C caller's view of the screens: the headless host's state, by screen.
class FlowTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    startHost(true);
  }

  // The topmost presented screen of that identifier as the host describes it.
  static std::optional<nlohmann::json> screen(const std::string& identifier);
  static bool waitForScreen(const std::string& identifier, double realSeconds = 20);
  static bool waitForNoScreen(const std::string& identifier, double realSeconds = 20);
  // A control of the topmost screen of that identifier; null when there is none.
  static nlohmann::json control(const std::string& identifier, const std::string& name);
  // Waits until the web view of that control has loaded its page (or failed to).
  static std::string waitForPage(const std::string& identifier, const std::string& webControl);
  // Signs in as a guest and waits for the login message.
  void signInAsGuest();
};

}  // namespace tolvex::bridgetest
