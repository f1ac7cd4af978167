// Starts the SDK the way a game does, on the desktop host, and prints what a
// developer wants to see first: the version banner, the service endpoint, the
// device record, the platform and the cached values.
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "TolvexHostFactory.h"
#include "core/TolvexApplicationEvents.h"
#include "core/TolvexRuntime.h"
#include "core/TolvexSDK.h"
#include "tolvex/desktop/desktop_host.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

// Builds the desktop host from the settings, installs it as the runtime, initialises the SDK on it
// and posts the two launch events, then runs the loop briefly and prints the resulting state.
// Nothing signs in, so the values shown are those of a start alone. The order matters: the runtime
// is installed before the first SDK call, and the loop runs before anything is read. Bad options
// and a settings file that does not load both end with status 2.
struct Arguments {
  std::string settingsPath;
  std::string gameKey = "10001";
  std::int32_t mode = tolvex::kServiceModeAlpha;
};

void printUsage() {
  fmt::print(
      "usage: tolvex-info [--settings FILE] [--game-key KEY] [--mode alpha|beta|real]\n"
      "  --settings FILE  the settings file (default: $TOLVEX_SETTINGS, else the built-in defaults)\n"
      "  --game-key KEY   the game key to initialise with (default 10001)\n"
      "  --mode MODE      the service mode (default alpha)\n");
}

bool parseArguments(int argc, char** argv, Arguments& arguments) {
  // The environment is read before the options, so a --settings on the command line replaces it.
  // With neither, the path stays empty and main keeps the built-in defaults.
  if (const char* fromEnvironment = std::getenv("TOLVEX_SETTINGS")) arguments.settingsPath = fromEnvironment;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--settings" && hasValue) {
      arguments.settingsPath = argv[++i];
    } else if (option == "--game-key" && hasValue) {
      arguments.gameKey = argv[++i];
    } else if (option == "--mode" && hasValue) {
      const std::string mode = argv[++i];
      if (mode == "alpha") {
        arguments.mode = tolvex::kServiceModeAlpha;
      } else if (mode == "beta") {
        arguments.mode = tolvex::kServiceModeBeta;
      } else if (mode == "real") {
        arguments.mode = tolvex::kServiceModeReal;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Looks up one cached value as text; "(none)" marks a key with no value, so it can be told from a
// stored empty text, which prints as a blank.
std::string cached(const char* key) {
  const auto value = TolvexUtil::getCacheData(key);
  return value ? TolvexUtil::textValue(*value) : std::string("(none)");
}

void printDevice(const TolvexDevice& device) {
  // Names are padded to 18 columns to line up the values: externalIpAddress has 17 letters and
  // gets one space of padding. The cached values in main use the same width.
  const auto field = [](const char* name, const tolvex::OptString& value) {
    fmt::print("  {:<18} {}\n", name, value ? *value : std::string("(none)"));
  };
  fmt::print("Device record:\n");
  field("osVersion", device.osVersion());
  field("mobileModel", device.mobileModel());
  field("mobileID", device.mobileID());
  field("country", device.country());
  field("locale", device.locale());
  field("language", device.language());
  field("ipaddress", device.ipaddress());
  field("externalIpAddress", device.externalIpAddress());
  field("carrierName", device.carrierName());
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    printUsage();
    return 2;
  }
  TolvexSettings settings;
  if (!arguments.settingsPath.empty()) {
    std::string error;
    // A file that was asked for but does not load ends the run with its error text; the defaults
    // are not used in its place, as the output would then describe other settings.
    auto loaded = TolvexSettings::load(arguments.settingsPath, &error);
    if (!loaded) {
      fmt::print(stderr, "tolvex-info: {}\n", error);
      return 2;
    }
    settings = std::move(*loaded);
  }

  const tolvex::bridge::StartedHost started = tolvex::bridge::makeDesktopHost(settings);
  // A borrowed pointer to the host that started holds, so started has to stay in scope as long as
  // host is used.
  auto* host = dynamic_cast<tolvex::desktop::DesktopHost*>(started.host.get());
  tolvex::installRuntime(started.host, settings);

  // The delegate has no callbacks set, since this program prints state and not events.
  TolvexSDK::initSDK(arguments.gameKey, arguments.mode, host->rootScreen(), std::make_shared<TolvexSDKDelegate>());
  // Posted in the order of a real launch: finished launching first, then active.
  tolvex::ApplicationEvents::shared().post(tolvex::ApplicationEvent::didFinishLaunching);
  tolvex::ApplicationEvents::shared().post(tolvex::ApplicationEvent::didBecomeActive);
  // 1.2 seconds leaves 0.2 to spare after that one-second delay; a run shorter than the delay
  // would print the state before that work is done.
  started.loop->runFor(1.2);  // the return to active comes a second later

  const TolvexSDK& sdk = TolvexSDK::sharedManager();
  fmt::print("\nSettings        : {}\n", arguments.settingsPath.empty() ? "(built-in defaults)" : arguments.settingsPath);
  fmt::print("SDK version     : {}({})\n", tolvex::textOrEmpty(sdk.sdkVersion()), sdk.versionNumber());
  fmt::print("Service mode    : {}\n", TolvexSDK::getServiceMode());
  fmt::print("Base URL        : {}\n", TolvexSDK::getPlatformBaseUrl());
  fmt::print("Host            : {} (keychain: {})\n", host->name(), host->keychainBackend());
  fmt::print("Platform        : {} ({})\n", TolvexSDK::getPlatformName(), sdk.platformType());
  fmt::print("Network check   : {} -> {}\n", settings.reachabilityHost, TolvexUtil::checkNetworkStatus());
  fmt::print("Local date      : {} (GMT {})\n", TolvexUtil::getCurrentDate(), TolvexUtil::getCurrnetDateAndTimeGMT());
  printDevice(*TolvexSDK::getDevice());
  fmt::print("Cached values:\n");
  for (const char* key : {"platformtype", "agreeterms", "servicemode"}) fmt::print("  {:<18} {}\n", key, cached(key));
  // The uuid has its own call and does not go through cached().
  fmt::print("  {:<18} {}\n", "uuid (keychain)", TolvexUtil::getDeviceUUID());
  for (const auto& warning : host->warnings()) fmt::print("Warning         : {}\n", warning);
  // Printed last, so that lines logged by the calls above are in the buffer too. The real mode
  // logs nothing, so expect few lines or none with --mode real.
  fmt::print("\nLog buffer ({} lines):\n{}", TolvexLog::sharedManager().logs().size(),
             TolvexLog::sharedManager().logText());
  return 0;
}
