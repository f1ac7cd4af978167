/*
 * Builds and takes down the surroundings of one SDK test: a scratch folder, a sandbox server if
 * asked for, the settings, a headless host and a delegate that records events in trace. Each step
 * of install feeds the next, from the folder and the server's address through the settings to the
 * host, and the SDK is initialised last. The runtime, the network hooks and the shared managers
 * outlive a fixture, so both install and uninstall put them back. In between, the helpers swap
 * settings under the running host, pump its loop to wait for events, and search the shared log.
 */
#include "sdk_fixture.h"

#include <stdexcept>

#include "log_lines.h"
#include "net/TolvexNetwork.h"
#include "runtime/TolvexRuntime.h"
#include "support/TolvexSupport.h"
#include "util/TolvexLog.h"

namespace tolvex::testing {

void SdkFixture::install(Options options) {
  // Lets a fixture be installed again: what the last install left goes first, and on a fresh
  // fixture this returns at once.
  uninstall();
  options_ = std::move(options);
  // The folder is also the mark uninstall looks for, so it is made before the steps that can
  // throw; a later uninstall then clears up after a half-finished install.
  directory_.emplace("tolvex-sdk");
  if (options_.sandbox) {
#ifdef _WIN32
    throw std::runtime_error("a sandbox of the test's own runs on Linux only");
#else
    SandboxOptions sandboxOptions;
    if (!options_.storeReceiptKey.empty()) {
      // Receipts name the application of the settings below.
      sandboxOptions.extraArguments.insert(
          sandboxOptions.extraArguments.end(),
          {"--store-receipt-key", options_.storeReceiptKey, "--store-application", kTestAppId});
    }
    if (!options_.storeCatalog.empty()) {
      sandboxOptions.extraArguments.insert(sandboxOptions.extraArguments.end(), {"--store-catalog", options_.storeCatalog});
    }
    sandbox_ = std::make_unique<SandboxProcess>(std::move(sandboxOptions));
    std::string error;
    if (!sandbox_->start(&error)) throw std::runtime_error(error);
    // Replaces the address given in the options before the settings below are built from it.
    options_.baseURL = sandbox_->baseURL();
#endif
  }
  settings_ = TolvexSettings{};
  settings_.alphaBaseURL = options_.baseURL;
  settings_.serviceBaseURL = options_.baseURL;
  settings_.graphBaseURL = options_.baseURL + "/graph";
  settings_.externalIpURL = options_.baseURL + "/ip";
  settings_.appId = kTestAppId;
  settings_.dataDir = dataDir().string();
  settings_.resourcesDir = options_.resourcesDir.string();
  settings_.storeCatalog = options_.storeCatalog;
  settings_.storeReceiptKey = options_.storeReceiptKey;
  // The host comes before the reset, which rebuilds the facade from whatever host is installed at
  // that moment.
  startHost();
  resetSdk();
  TolvexLog::sharedManager().resetForTesting();
  TolvexSupport::sharedInstance().setIsAgreedNightPush(false);
  // Time-out and observer are static state of the network class; a value set by an earlier test
  // would otherwise carry over.
  TolvexNetwork::setTimeoutForTesting(TolvexNetwork::kDefaultTimeoutSeconds);
  TolvexNetwork::setNetworkErrorObserverForTesting({});

  delegate_ = std::make_shared<TolvexSDKDelegate>();
  // The three factories are named for the argument kinds in the event list, since the macro below
  // pastes the kind onto "note". The name is captured by value because the factory has returned
  // long before the event fires.
  const auto noteNONE = [this](std::string name) { return [this, name] { trace.push_back(name); }; };
  const auto noteCODE = [this](std::string name) {
    return [this, name](std::int32_t code) { trace.push_back(name + ":" + std::to_string(code)); };
  };
  const auto noteTEXT = [this](std::string name) {
    return [this, name](const std::string& text) { trace.push_back(name + ":" + text); };
  };
// An entry with the kind CODE becomes an assignment of noteCODE(name) to the delegate's member of
// that name, so a failed login with -1002 is traced as "didFailedLogin:-1002". A kind without a
// factory does not compile.
#define TOLVEX_TRACE_EVENT_(name, argument, logLine, message) delegate_->name = note##argument(#name);
  TOLVEX_SDK_EVENTS(TOLVEX_TRACE_EVENT_)
#undef TOLVEX_TRACE_EVENT_
  // A login event is where the record has just taken the service's game token.
  const auto noteLogin = [this](std::string name) {
    return [this, name] {
      trace.push_back(name);
      rememberTokensOfTheUser();
    };
  };
  // Must follow the macro's expansion, whose plain handler it replaces; the trace entry stays the
  // same.
  delegate_->didFinishedLogin = noteLogin("didFinishedLogin");
  delegate_->didFinishedLoginForLink = noteLogin("didFinishedLoginForLink");
  if (options_.initSDK) initSDK(kServiceModeAlpha, delegate_);
}

void SdkFixture::uninstall() {
  // Makes a second call harmless, as when TearDown is followed by the destructor.
  if (!directory_) return;
  TolvexNetwork::setNetworkErrorObserverForTesting({});
  TolvexNetwork::setTimeoutForTesting(TolvexNetwork::kDefaultTimeoutSeconds);
  resetSdk();
  installRuntime(nullptr, TolvexSettings{});
  host_.reset();
  // A request on the detached host makes the HTTP engine drop its idle
  // keep-alive connections, so a server the test used stops at once, not
  // after its read time-out. The detached loop never runs: nothing is sent.
  TolvexNetwork::sendAsyncRequest(std::string(kNowhere) + "/", [](auto...) {});
  TolvexLog::sharedManager().resetForTesting();
  delegate_.reset();
#ifndef _WIN32
  if (sandbox_) sandbox_->stop();
  sandbox_.reset();
#endif
  trace.clear();
  secrets_.clear();
  // Last, once the host that keeps its data there and the sandbox have been let go.
  directory_.reset();
}

// Takes the folders and store values from settings_, not options_, so that a restart keeps what
// the use... methods changed.
void SdkFixture::startHost() {
  headless::HeadlessHost::Options hostOptions;
  hostOptions.dataDir = dataDir();
  hostOptions.resourcesDir = settings_.resourcesDir;
  hostOptions.virtualClock = !options_.realClock;
  hostOptions.sandboxStore = {settings_.storeCatalog, settings_.storeReceiptKey, {}, settings_.appId};
  host_ = std::make_shared<headless::HeadlessHost>(std::move(hostOptions));
  installRuntime(host_, settings_);
}

void SdkFixture::useSettings(TolvexSettings settings) {
  settings_ = std::move(settings);
  // The host object stays the same; what startHost copied into its options, such as the resources
  // folder, is handed over again only by restart.
  installRuntime(host_, settings_);
}

void SdkFixture::useServiceURL(const std::string& baseURL) {
  TolvexSettings changed = settings_;
  changed.alphaBaseURL = baseURL;
  changed.serviceBaseURL = baseURL;
  useSettings(std::move(changed));
}

void SdkFixture::useGraphURL(const std::string& baseURL) {
  TolvexSettings changed = settings_;
  changed.graphBaseURL = baseURL;
  useSettings(std::move(changed));
}

void SdkFixture::useResources(const std::filesystem::path& resourcesDir) {
  TolvexSettings changed = settings_;
  changed.resourcesDir = resourcesDir.string();
  useSettings(std::move(changed));
}

void SdkFixture::initSDK(std::int32_t mode, const std::shared_ptr<TolvexSDKDelegate>& delegate) {
  TolvexSDK::initSDK(kGameKey, mode, root(), delegate);
}

void SdkFixture::resetSdk() { TolvexSDK::sharedManager().resetForTesting(); }

void SdkFixture::restart() {
  // The runtime and the fixture each hold the host, so both let go before startHost uses the same
  // folder. Sandbox, settings and trace are kept.
  installRuntime(nullptr, TolvexSettings{});
  host_.reset();
  startHost();
  resetSdk();
}

bool SdkFixture::pumpUntil(const std::function<bool()>& done, double realSeconds) {
  return host_->loop().runUntil(done, realSeconds);
}

bool SdkFixture::waitForTrace(std::size_t count, double realSeconds) {
  // Counts all entries since the trace was last cleared: with 2 there already, waiting for one
  // more means asking for 3.
  return pumpUntil([&] { return trace.size() >= count; }, realSeconds);
}

void SdkFixture::settle(double realSeconds) { host_->loop().runFor(realSeconds); }

void SdkFixture::advance(double seconds) { host_->loop().advance(seconds); }

SdkFixture::Completion SdkFixture::traceCompletion() {
  return [this](bool succeeded) { trace.push_back(succeeded ? "completion:true" : "completion:false"); };
}

bool SdkFixture::complete(const std::function<void(Completion)>& request, double realSeconds) {
  // Shared: a completion that comes after the wait gave up still has somewhere to write.
  const auto done = std::make_shared<bool>(false);
  request([this, done](bool succeeded) {
    // Traced before the flag is set, so the entry is in place when the wait ends.
    traceCompletion()(succeeded);
    *done = true;
  });
  return pumpUntil([&done] { return *done; }, realSeconds);
}

std::string SdkFixture::logText() { return TolvexLog::sharedManager().logText(); }

std::vector<std::string> SdkFixture::logMessages() {
  std::vector<std::string> messages;
  for (const std::string& line : TolvexLog::sharedManager().logs()) messages.push_back(withoutTimeStamp(line));
  return messages;
}

bool SdkFixture::logHas(const std::string& text) { return logText().find(text) != std::string::npos; }

int SdkFixture::logCount(const std::string& text) { return occurrences(logText(), text); }

int SdkFixture::countMessage(const std::string& message) {
  int count = 0;
  // Compares whole lines: of "sent" and "sent again", the message "sent" counts once here but
  // twice in logCount.
  for (const std::string& logged : logMessages()) count += logged == message ? 1 : 0;
  return count;
}

void SdkFixture::rememberSecret(const std::string& secret) {
  // An empty string is found at the start of any text, so keeping one would fail every later
  // check.
  if (!secret.empty()) secrets_.push_back(secret);
}

void SdkFixture::rememberTokensOfTheUser() {
  // Runs at each login event, so tokens that a later login replaces are still looked for at the
  // end.
  if (const auto user = TolvexSDK::getUser()) {
    for (const OptString& secret : {user->gameToken(), user->accessToken(), user->refreshToken()}) {
      if (!isEmpty(secret)) rememberSecret(*secret);
    }
  }
}

void SdkFixture::expectLogHidesSecrets() const {
  // A copy, because the snapshot's token is read at the time of the check and added for this call
  // only.
  std::vector<std::string> secrets = secrets_;
  if (const auto before = TolvexSDK::sharedManager().userInfoBefore(); before && !isEmpty(before->gameToken())) {
    secrets.push_back(*before->gameToken());
  }
  const std::string text = logText();
  for (const std::string& secret : secrets) {
    EXPECT_EQ(text.find(secret), std::string::npos) << "the log shows the credential " << secret << ":\n" << text;
  }
}

}  // namespace tolvex::testing
