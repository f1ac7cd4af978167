// Arbitrary bytes as the payload of a remote notification, arriving while the
// application is active or in the background, opened by the player, launching
// the application, and as a local notification the user opened. Only an
// "app" link with a text link, or a "web" link that is a web address, is
// routed, exactly once, and only when the application was not active or the
// player opened it (a launch is one); a local notification never is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/web_address.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/headless/headless_host.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"

namespace {

void require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
  }
}

struct Sdk {
  Sdk() {
    tolvex::headless::HeadlessHost::Options options;
    options.dataDir = "/nonexistent/tolvex-fuzz";  // the stores stay empty: nothing is written
    host = std::make_shared<tolvex::headless::HeadlessHost>(options);
    tolvex::installRuntime(host, TolvexSettings());
    delegate->didReceivePushUrl = [this](const std::string& link) { links.push_back(link); };
    TolvexSDK::initSDK("10001", tolvex::kServiceModeAlpha, host->rootScreen(), delegate);
  }

  std::shared_ptr<tolvex::headless::HeadlessHost> host;
  std::shared_ptr<TolvexSDKDelegate> delegate = std::make_shared<TolvexSDKDelegate>();
  std::vector<std::string> links;
};

// What routing may read: the member when it is text.
std::optional<std::string> textMember(const tolvex::JSON& payload, const char* name) {
  if (!payload.is_object()) return std::nullopt;
  const auto found = payload.find(name);
  if (found == payload.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sdk sdk;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 5;  // 0 active, 1 background, 2 launch, 3 local, 4 opened
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Text that is not JSON arrives as a JSON string: not an object either.
  const tolvex::JSON payload = tolvex::parseJSON(text).value_or(tolvex::JSON(text));

  TolvexLog::sharedManager().resetForTesting();
  sdk.links.clear();
  sdk.host->urlOpener().opened.clear();
  if (mode == 1) {
    TolvexSDK::applicationDidEnterBackground();
  } else {
    TolvexSDK::applicationDidBecomeActive();
    sdk.host->loop().advance(1);
  }
  if (mode == 2) {
    const TolvexSDK::LaunchOptions options = {{"UIApplicationLaunchOptionsRemoteNotificationKey", payload}};
    TolvexSDK::didFinishLaunching(&options);
  } else if (mode == 3) {
    TolvexSDK::applicationDidReceiveLocalNotification(payload);
  } else if (mode == 4) {
    TolvexSDK::applicationWillPresentRemoteNotification(payload);
    TolvexSDK::applicationDidOpenRemoteNotification(payload);
  } else {
    TolvexSDK::applicationDidReceiveRemoteNotification(payload);
  }
  sdk.host->loop().advance(0);

  const auto linkType = textMember(payload, "linktype");
  const auto link = textMember(payload, "linkurl");
  const bool routable = (mode == 1 || mode == 2 || mode == 4) && linkType && link;
  const bool app = routable && *linkType == "app";
  const bool web = routable && *linkType == "web" && tolvex::platform::isWebAddress(*link);
  require(sdk.links == (app ? std::vector<std::string>{*link} : std::vector<std::string>{}),
          "an app link is raised once, unchanged, and only from the background or when opened");
  require(sdk.host->urlOpener().opened == (web ? std::vector<std::string>{*link} : std::vector<std::string>{}),
          "a web address is opened once, and only from the background or when opened");
  require(sdk.host->urlOpener().refused.empty(), "the opener is offered nothing but a web address");
  return 0;
}
