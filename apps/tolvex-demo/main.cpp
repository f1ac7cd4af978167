// Starts the SDK the way a game does, signs in as a guest, reads the linked
// identities and prints every event and the user record (tokens masked). It
// uses only the installed interface: tolvex/TolvexHost.h and tolvex/TolvexSDK.h.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/TolvexHost.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexUser.h"

namespace {

// Runs one straight sequence: options, host, delegate, initSDK, guest login, link status,
// printout. The SDK answers through the delegate's callbacks, which set flags among main's locals;
// after each request main pumps the host until the matching flag is set or the time is up. The
// host is started and the callbacks are in place before initSDK is called. The exit status is 2
// for bad options, 1 when the host or the login fails, and 0 otherwise, even if the link status
// never came.
struct Arguments {
  std::string settingsPath;
  std::string gameKey = "10001";
  std::int32_t mode = tolvex::kServiceModeAlpha;
  TolvexHost::Kind host = TolvexHost::Kind::desktop;
};

void printUsage() {
  std::puts(
      "usage: tolvex-demo [--settings FILE] [--game-key KEY] [--mode alpha|beta] [--headless]\n"
      "  --settings FILE  the settings file (default: $TOLVEX_SETTINGS, else the built-in defaults)\n"
      "  --game-key KEY   the game key to initialise with (default 10001)\n"
      "  --mode MODE      the service mode (default alpha; the real mode logs nothing)\n"
      "  --headless       the headless host instead of the desktop host");
}

// Options not given keep their defaults, and a repeated option keeps its last value. An unknown
// option or mode gives false at once, and main then prints the usage.
bool parseArguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // An option that needs a value but comes last matches no branch above the final else, so a
    // bare "--mode" is refused like an unknown option.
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
      } else {
        return false;
      }
    } else if (option == "--headless") {
      arguments.host = TolvexHost::Kind::headless;
    } else {
      return false;
    }
  }
  return true;
}

// Pumps the host until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, double seconds) {
  constexpr double kSlice = 0.05;
  // Time is counted in slices, not read from a clock: 15 seconds is about 300 turns of 0.05. A
  // condition that already holds returns without pumping.
  for (double waited = 0; waited < seconds; waited += kSlice) {
    if (done()) return true;
    TolvexHost::runFor(kSlice);
  }
  // Catches a condition that came true during the last slice.
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    printUsage();
    return 2;
  }
  if (const int result = TolvexHost::start(arguments.settingsPath, arguments.host); result != TolvexHost::started) {
    std::fprintf(stderr, "tolvex-demo: the host did not start: %s\n", TolvexHost::resultText(result));
    return 1;
  }

  std::vector<std::string> events;
  bool loginEnded = false;
  bool loggedIn = false;
  bool statusRead = false;
  auto delegate = std::make_shared<TolvexSDKDelegate>();
  const auto record = [&events](std::string event) {
    // Printed before the move below, which gives the text away.
    std::printf("event: %s\n", event.c_str());
    events.push_back(std::move(event));
  };
  delegate->didFinishedLogin = [&] {
    record("didFinishedLogin");
    loginEnded = loggedIn = true;
  };
  delegate->didFailedLogin = [&](std::int32_t code) {
    record("didFailedLogin " + std::to_string(code));
    // Ends the wait but leaves loggedIn false, so main exits with 1 at once instead of waiting out
    // the 15 seconds.
    loginEnded = true;
  };
  delegate->didFinishedGetAccountLinkStatus = [&] {
    record("didFinishedGetAccountLinkStatus");
    statusRead = true;
  };

  TolvexSDK::initSDK(arguments.gameKey, arguments.mode, TolvexHost::rootScreen(), delegate);
  std::printf("service: %s (mode %d)\n", TolvexSDK::getPlatformBaseUrl().c_str(), TolvexSDK::getServiceMode());
  std::printf("signing in as a guest...\n");
  TolvexSDK::Login(tolvex::kPlatformGuest);
  // A login waits two seconds for a push token that a desktop never gets.
  if (!pumpUntil([&] { return loginEnded; }, 15.0)) {
    std::fprintf(stderr, "tolvex-demo: no answer to the login\n");
    return 1;
  }
  if (!loggedIn) return 1;

  TolvexSDK::GetAccountLinkStatus();
  // A timeout is no error here: after 10 seconds the record is printed as it stands.
  pumpUntil([&] { return statusRead; }, 10.0);

  const auto user = TolvexSDK::getUser();
  std::printf("platform: %s\n", TolvexSDK::getPlatformName().c_str());
  std::printf("device: %s\n", tolvex::textOrEmpty(TolvexSDK::getDevice()->mobileID()).c_str());
  std::printf("linked: facebook %s, google %s\n", tolvex::textOrEmpty(user->facebookID()).c_str(),
              tolvex::textOrEmpty(user->googlePlusID()).c_str());
  std::printf("user record (tokens masked):\n%s\n", user->toMaskedJSONString().c_str());
  return 0;
}
