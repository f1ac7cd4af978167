#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_servers.h"
#include "sdk_fixture.h"
#include "tolvex/headless/headless_screen.h"

namespace tolvex::screenstest {

// The SDK on the virtual clock with the shipped screens, and a service that
// answers every request with {"code": 200}; web pages wait for the test to
// end their loads.
class ScreensTest : public testing::SdkTest {
 protected:
  void SetUp() override;

  // The topmost presented screen of that identifier, none when there is none.
  [[nodiscard]] std::shared_ptr<headless::HeadlessScreen> presented(const std::string& identifier);
  // Presses an action on the topmost screen of that identifier; false when it could not be pressed.
  bool press(const std::string& identifier, const std::string& action);
  // The JSON bodies the service received for a path ("/agreement.aspx").
  [[nodiscard]] std::vector<nlohmann::json> bodiesFor(const std::string& path) const;
  // Lets the run loop do what is due now: presentations and dismissals.
  void settleNow() { advance(0); }

  std::unique_ptr<testing::ScriptedServer> service;
};

}  // namespace tolvex::screenstest
