/*
 * Builds and tears down the SDK around a single test. The constructor installs a headless host and
 * settings as the runtime, resets the singletons and then initialises the SDK with a delegate
 * whose callbacks append to trace. A test then pumps the host's loop and compares the trace. The
 * singletons outlive the environment, so the destructor resets them again and uninstalls the
 * runtime before the directory goes.
 */
#include "sdk_test_env.h"

#include <stdlib.h>

#include <stdexcept>

#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "net/TolvexNetwork.h"
#include "support/TolvexSupport.h"
#include "util/TolvexLog.h"

namespace tolvex::testing {
namespace {

std::filesystem::path makeDirectory() {
  // mkdtemp overwrites the six X characters in place, so the string must be writable, and
  // afterwards it holds the name of the directory created.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-net-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The callbacks keep a reference to trace, so the vector must outlive the delegate; in SdkTestEnv
// it is declared before delegate_ and so destroyed after it. A code or text follows the name after
// a colon: didFinishedBilling called with 3 gives "didFinishedBilling:3".
std::shared_ptr<TolvexSDKDelegate> tracingDelegate(std::vector<std::string>& trace) {
  auto delegate = std::make_shared<TolvexSDKDelegate>();
  const auto note = [&trace](std::string name) { return [&trace, name] { trace.push_back(name); }; };
  const auto noteCode = [&trace](std::string name) {
    return [&trace, name](std::int32_t code) { trace.push_back(name + ":" + std::to_string(code)); };
  };
  const auto noteText = [&trace](std::string name) {
    return [&trace, name](const std::string& text) { trace.push_back(name + ":" + text); };
  };
  delegate->didFinishedLogin = note("didFinishedLogin");
  delegate->didFailedLogin = noteCode("didFailedLogin");
  delegate->didFinishedLoginForLink = note("didFinishedLoginForLink");
  delegate->didFinishedShowLogo = note("didFinishedShowLogo");
  delegate->didAgreedTerms = note("didAgreedTerms");
  delegate->didFinishedLogout = note("didFinishedLogout");
  delegate->didFailedLogout = note("didFailedLogout");
  delegate->didNotConnectedNetwork = note("didNotConnectedNetwork");
  delegate->didReceivePushUrl = noteText("didReceivePushUrl");
  delegate->didFinishedBilling = noteCode("didFinishedBilling");
  delegate->didFinishedGetAccountLinkStatus = note("didFinishedGetAccountLinkStatus");
  delegate->didReceivedBannerLink = noteText("didReceivedBannerLink");
  delegate->didFinishedBanner = noteText("didFinishedBanner");
  return delegate;
}

}  // namespace

SdkTestEnv::SdkTestEnv(Options options) : directory_(makeDirectory()) {
  headless::HeadlessHost::Options hostOptions;
  hostOptions.dataDir = directory_;
  hostOptions.virtualClock = options.virtualClock;
  host_ = std::make_shared<headless::HeadlessHost>(hostOptions);
  TolvexSettings settings;
  settings.alphaBaseURL = options.baseURL;
  settings.serviceBaseURL = options.baseURL;
  settings.externalIpURL = options.baseURL + "/ip";
  settings.dataDir = directory_.string();
  installRuntime(host_, settings);
  TolvexSDK::sharedManager().resetForTesting();
  TolvexLog::sharedManager().resetForTesting();
  TolvexSupport::sharedInstance().setIsAgreedNightPush(false);
  TolvexNetwork::setTimeoutForTesting(TolvexNetwork::kDefaultTimeoutSeconds);
  delegate_ = tracingDelegate(trace);
  // Comes last because it takes the root screen of the host and the delegate made above, and
  // because a reset after it would act on an SDK already initialised.
  TolvexSDK::initSDK("10001", kServiceModeAlpha, host_->rootScreen(), delegate_);
}

SdkTestEnv::~SdkTestEnv() {
  // Observer and timeout are static settings of TolvexNetwork, so a test's own values would
  // otherwise carry over into the next test.
  TolvexNetwork::setNetworkErrorObserverForTesting({});
  TolvexNetwork::setTimeoutForTesting(TolvexNetwork::kDefaultTimeoutSeconds);
  TolvexSDK::sharedManager().resetForTesting();
  TolvexLog::sharedManager().resetForTesting();
  installRuntime(nullptr, TolvexSettings{});
  host_.reset();
  // The error_code overload reports a failed removal instead of throwing, which in a destructor
  // would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

bool SdkTestEnv::pumpUntil(const std::function<bool()>& done, double realSeconds) {
  return host_->loop().runUntil(done, realSeconds);
}

std::function<void(bool)> traceCompletion(std::vector<std::string>& trace) {
  // Holds trace by reference: the vector must still exist when the request completes.
  return [&trace](bool succeeded) { trace.push_back(succeeded ? "completion:true" : "completion:false"); };
}

}  // namespace tolvex::testing
