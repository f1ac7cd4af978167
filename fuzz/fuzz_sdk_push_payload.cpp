// Arbitrary bytes as the payload of a remote notification, arriving while the
// application is active, in the background or at a cold start, and as a
// local notification the user opened. Only an "app" or "web" link with a text
// link and an application that was not active is routed, exactly once; a
// local notification never is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/TolvexRuntime.h"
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
  const std::uint8_t mode = data[0] % 4;  // 0 active, 1 background, 2 cold start, 3 local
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
  } else {
    TolvexSDK::applicationDidReceiveRemoteNotification(payload);
  }
  sdk.host->loop().advance(0);

  const auto linkType = textMember(payload, "linktype");
  const auto link = textMember(payload, "linkurl");
  const bool routable = mode == 1 && linkType && link;
  const bool app = routable && *linkType == "app";
  const bool web = routable && *linkType == "web" &&
                   (link->find("http://") != std::string::npos || link->find("https://") != std::string::npos);
  require(sdk.links == (app ? std::vector<std::string>{*link} : std::vector<std::string>{}),
          "an app link is raised once, unchanged, and only from the background");
  require(sdk.host->urlOpener().opened == (web ? std::vector<std::string>{*link} : std::vector<std::string>{}),
          "a web link with a scheme is opened once, and only from the background");
  return 0;
}
