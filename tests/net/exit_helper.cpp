// Starts requests that never get an answer, a login through the SDK, and
// timers that are not due, then returns from main. The process must exit 0
// without running a completion after main has returned.
#include <cstdio>
#include <memory>
#include <string>

#include "account/TolvexPlatformAPI.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "net/TolvexNetwork.h"
#include "scratch_files.h"
#include "tolvex/headless/headless_host.h"

namespace {

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BASE_URL_OF_A_SERVER_THAT_NEVER_ANSWERS\n", argv[0]);
    return 2;
  }
  const std::string baseURL = argv[1];
  const tolvex::testing::TempDir directory("tolvex-exit-helper");

  tolvex::headless::HeadlessHost::Options options;
  options.dataDir = directory.path();
  options.virtualClock = false;
  auto host = std::make_shared<tolvex::headless::HeadlessHost>(options);
  TolvexSettings settings;
  settings.alphaBaseURL = baseURL;
  settings.serviceBaseURL = baseURL;
  tolvex::installRuntime(host, settings);
  TolvexSDK::initSDK("10001", tolvex::kServiceModeAlpha, host->rootScreen(), nullptr);

  const auto completion = [](const TolvexHTTPResponse*, const TolvexNetwork::Bytes*, const tolvex::JSON*,
                             const std::string*) { say("completion"); };
  for (int i = 0; i < 8; ++i) {
    TolvexNetwork::sendAsyncRequest(baseURL + "/get/" + std::to_string(i), completion);
    TolvexNetwork::sendAsyncRequest(baseURL + "/post/" + std::to_string(i), "POST",
                                    TolvexNetwork::Bytes{'{', '}'}, completion);
  }
  TolvexPlatformAPI::login([](bool) { say("completion"); });
  host->runLoop().postAfterRealTime(60, [] { say("timer"); });
  host->runLoop().postAfter(60, [] { say("timer"); });
  // Long enough for every connection to be made and its request sent.
  host->loop().runFor(0.5);
  say("requests in flight");
  return 0;
}
