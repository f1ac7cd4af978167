/*
 * The helpers here read the headless host's state afresh on each call, so nothing they return is
 * kept between calls. The waits repeat such a read inside pumpUntil.
 */
#include "flow_env.h"

namespace tolvex::bridgetest {

std::optional<nlohmann::json> FlowTest::screen(const std::string& identifier) {
  // Searched from the back, so of two screens with the same identifier the one later in the list
  // wins.
  const nlohmann::json screens = state()["screens"];
  for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
    if ((*it)["identifier"] == identifier) return *it;
  }
  return std::nullopt;
}

bool FlowTest::waitForScreen(const std::string& identifier, double realSeconds) {
  return pumpUntil([&] { return screen(identifier).has_value(); }, realSeconds);
}

bool FlowTest::waitForNoScreen(const std::string& identifier, double realSeconds) {
  return pumpUntil([&] { return !screen(identifier).has_value(); }, realSeconds);
}

nlohmann::json FlowTest::control(const std::string& identifier, const std::string& name) {
  const auto shown = screen(identifier);
  if (!shown) return nullptr;
  const auto& controls = (*shown)["controls"];
  return controls.contains(name) ? controls[name] : nlohmann::json();
}

std::string FlowTest::waitForPage(const std::string& identifier, const std::string& webControl) {
  std::string pageState;
  pumpUntil([&] {
    const nlohmann::json web = control(identifier, webControl);
    // A control that is absent or has no web view gives an empty state and the wait goes on; on a
    // timeout the caller gets the last state read.
    pageState = web.is_object() && web.contains("webView") ? web["webView"].value("state", "") : "";
    return pageState == "loaded" || pageState == "failed";
  });
  return pageState;
}

void FlowTest::signInAsGuest() {
  iosLogin(TOLVEX_PLATFORM_GUEST);
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();
}

}  // namespace tolvex::bridgetest
