/*
 * Sets up the tests that drive screens: it starts a local scripted service, points the SDK at it,
 * and looks up presented screens and received requests for the test cases.
 */
#include "screens_env.h"

namespace tolvex::screenstest {

void ScreensTest::SetUp() {
  service = std::make_unique<testing::ScriptedServer>([](const testing::ReceivedRequest&) {
    return testing::ScriptedServer::Answer{200, R"({"code": 200})"};
  });
  // The options must be filled in before the base SetUp, which starts from them; the service has
  // to exist first to supply its address.
  fixtureOptions.baseURL = service->baseURL();
  fixtureOptions.resourcesDir = TOLVEX_RESOURCES_DIR;
  SdkTest::SetUp();
}

std::shared_ptr<headless::HeadlessScreen> ScreensTest::presented(const std::string& identifier) {
  return host().screenHost().findPresented(identifier);
}

bool ScreensTest::press(const std::string& identifier, const std::string& action) {
  const auto screen = presented(identifier);
  return screen && screen->press(action);
}

std::vector<nlohmann::json> ScreensTest::bodiesFor(const std::string& path) const {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : service->requests()) {
    // Parsing without exceptions turns a malformed body into a discarded value, so it still counts
    // as a request.
    if (request.path == path) bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
  }
  return bodies;
}

}  // namespace tolvex::screenstest
