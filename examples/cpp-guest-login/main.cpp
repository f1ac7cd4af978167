// Signs in as a guest on the desktop host and prints the SDK's events.
// Settings come from $TOLVEX_SETTINGS (the service's address, the data folder).
#include <cstdio>
#include <memory>

#include <tolvex/TolvexHost.h>
#include <tolvex/TolvexSDK.h>

int main() {
  if (const int result = TolvexHost::start("", TolvexHost::Kind::desktop); result != TolvexHost::started) {
    std::fprintf(stderr, "the SDK did not start: %s\n", TolvexHost::resultText(result));
    return 1;
  }

  int outcome = -1;  // -1 while waiting, then 0 signed in, 1 failed
  auto events = std::make_shared<TolvexSDKDelegate>();
  events->didFinishedLogin = [&outcome] {
    std::puts("didFinishedLogin");
    outcome = 0;
  };
  events->didFailedLogin = [&outcome](std::int32_t code) {
    std::printf("didFailedLogin %d\n", code);
    outcome = 1;
  };

  TolvexSDK::initSDK("10001", tolvex::kServiceModeAlpha, TolvexHost::rootScreen(), events);
  TolvexSDK::Login(tolvex::kPlatformGuest);
  // The game's frame loop: pump the SDK once a frame.
  for (int frame = 0; outcome < 0 && frame < 15 * 60; ++frame) TolvexHost::runFor(1.0 / 60);
  return outcome == 0 ? 0 : 1;
}
