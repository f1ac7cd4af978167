// Arbitrary text as a URL opened into the application: routed to a sign-in
// client or refused, and logged with its token masked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/headless/headless_host.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"

namespace {

tolvex::headless::HeadlessHost& host() {
  static const auto made = [] {
    tolvex::headless::HeadlessHost::Options options;
    options.dataDir = "/nonexistent/tolvex-fuzz";  // the stores stay empty: nothing is written
    auto headless = std::make_shared<tolvex::headless::HeadlessHost>(options);
    tolvex::installRuntime(headless, TolvexSettings());
    return headless;
  }();
  return *made;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& headless = host();
  headless.facebookClient().receivedURLs.clear();
  headless.googleClient().receivedURLs.clear();
  TolvexLog::sharedManager().resetForTesting();
  headless.consoleLog().lines.clear();
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string planted = url + "&access_token=planted-token-91c2";
  TolvexSDK::applicationOpenURL(planted, "fuzz", tolvex::JSON::object());
  const std::size_t routed =
      headless.facebookClient().receivedURLs.size() + headless.googleClient().receivedURLs.size();
  const bool named = planted.find("facebook") != std::string::npos || planted.find("google") != std::string::npos;
  if (routed != (named ? 1U : 0U)) {
    std::fprintf(stderr, "the URL reached %zu clients\n", routed);
    std::abort();
  }
  // After a '?' or '#' the planted pair is a query or fragment pair: its value
  // never reaches the log (the URL may hold the same letters elsewhere).
  const std::string logText = TolvexLog::sharedManager().logText();
  if (planted.find_first_of("?#") != std::string::npos &&
      occurrences(logText, "planted-token-91c2") > occurrences(url, "planted-token-91c2")) {
    std::fprintf(stderr, "the access token reached the log\n");
    std::abort();
  }
  return 0;
}
