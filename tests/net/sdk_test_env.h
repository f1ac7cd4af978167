#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexSDKDelegate.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/headless/headless_host.h"

namespace tolvex::testing {

// One test's SDK: a fresh headless host in a directory of its own, settings
// pointing both service URLs at baseURL, the singletons reset, the SDK
// initialised with game key "10001" in the alpha mode, and a delegate that
// writes every event into trace ("didFailedLogin:-1002", "didFinishedLogout").
class SdkTestEnv {
 public:
  struct Options {
    std::string baseURL = "http://127.0.0.1:9";
    bool virtualClock = true;
  };

  SdkTestEnv() : SdkTestEnv(Options{}) {}
  explicit SdkTestEnv(Options options);
  ~SdkTestEnv();
  SdkTestEnv(const SdkTestEnv&) = delete;
  SdkTestEnv& operator=(const SdkTestEnv&) = delete;

  headless::HeadlessHost& host() { return *host_; }
  // Pumps the main loop until done() answers true, for realSeconds at most.
  bool pumpUntil(const std::function<bool()>& done, double realSeconds = 20);

  // Events and whatever a test adds (completions), in the order they happened.
  std::vector<std::string> trace;

 private:
  std::filesystem::path directory_;
  std::shared_ptr<headless::HeadlessHost> host_;
  std::shared_ptr<TolvexSDKDelegate> delegate_;
};

// The completion a test passes to a request: writes "completion:true" or
// "completion:false" into the trace.
std::function<void(bool)> traceCompletion(std::vector<std::string>& trace);

}  // namespace tolvex::testing
