// Which host, on which exchange: the one place the SDK is composed with a host.
#include "tolvex/TolvexHost.h"

#include <cstdio>
#include <cstdlib>

#include "TolvexStartedHost.h"
#include "net/TolvexHttpExchange.h"
#include "runtime/TolvexPaths.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/desktop/desktop_host.h"
#include "tolvex/headless/headless_screen_host.h"
#include "util/TolvexApplicationEvents.h"
#include "util/TolvexLog.h"

namespace tolvex::bridge {
namespace {

StartedHost& started() {
  static StartedHost* const instance = new StartedHost();  // lives as long as the process
  return *instance;
}

// The sandbox store of either host: its queue file lies beside the documents.
store::SandboxStore::Settings sandboxStoreSettings(const TolvexSettings& settings, const DataPaths& paths) {
  return {settings.storeCatalog, settings.storeReceiptKey, paths.documentsDir.parent_path() / "store-transactions.json",
          settings.appId};
}

StartedHost makeHeadlessHost(const TolvexSettings& settings) {
  const DataPaths paths = dataPaths(settings);
  headless::HeadlessHost::Options options;
  options.dataDir = paths.documentsDir.parent_path();
  options.preferencesFile = paths.preferencesFile;
  options.keychainFile = paths.keychainFile;
  options.resourcesDir = settings.resourcesDir;
  options.virtualClock = false;
  options.sandboxStore = sandboxStoreSettings(settings, paths);
  // A program sees the network as it is; a test scripts it.
  options.systemReachability = true;
  // Web views load their pages for real, through an exchange that writes no log lines.
  options.http = std::make_shared<net::CurlHttpExchange>();
  auto host = std::make_shared<headless::HeadlessHost>(options);
  return StartedHost{host, &host->loop(), host.get()};
}

StartedHost makeDesktopHost(const TolvexSettings& settings) {
  const DataPaths paths = dataPaths(settings);
  desktop::DesktopHost::Options options;
  options.appId = settings.appId;
  options.preferencesFile = paths.preferencesFile;
  options.keychainFallbackFile = paths.keychainFile;
  options.facebookBaseURL = settings.facebookBaseURL;
  options.facebookAppID = settings.facebookAppID;
  options.googleBaseURL = settings.googleBaseURL;
  options.sandboxStore = sandboxStoreSettings(settings, paths);
  // Until the toolkit's screens are in, the desktop keeps its screens as view
  // models. Its web views and the sign-in clients' codes and tokens go through
  // exchanges that write no log lines.
  static net::CurlHttpExchange pageLoader;  // outlives every screen
  auto screens = std::make_unique<headless::HeadlessScreenHost>(settings.resourcesDir, nullptr, &pageLoader);
  headless::HeadlessScreenHost& screenHost = *screens;
  auto root = screens->makeBareScreen("GameRoot");
  auto host = std::make_shared<desktop::DesktopHost>(options, std::move(screens), root,
                                                     std::make_unique<net::CurlHttpExchange>());
  screenHost.attachRunLoop(&host->loop());
  return StartedHost{host, &host->loop(), nullptr};
}

}  // namespace

const StartedHost& startedHost() { return started(); }

void reportStartFailure(const std::string& line) {
  std::fprintf(stderr, "tolvex: %s\n", line.c_str());
  TolvexLog::pushLogText(line);
}

int startHost(const TolvexSettings& settings, TolvexHost::Kind kind, const std::function<void()>& launch) {
  StartedHost& current = started();
  if (current.host) return TolvexHost::alreadyStarted;
  if (const auto problem = unwritableDataFolder(dataPaths(settings))) {
    reportStartFailure(*problem);
    return TolvexHost::dataDirUnwritable;
  }
  current = kind == TolvexHost::Kind::headless ? makeHeadlessHost(settings) : makeDesktopHost(settings);
  if (!current.host) {
    reportStartFailure("the host could not start");
    return TolvexHost::noHost;
  }
  installRuntime(current.host, settings);
  for (const std::string& warning : current.host->startupWarnings()) TolvexLog::pushLog("[TolvexHost] %@", warning);
  if (launch) launch();
  ApplicationEvents::shared().post(ApplicationEvent::didFinishLaunching);
  return TolvexHost::started;
}

int startHost(const std::string& settingsPath, TolvexHost::Kind kind, const std::function<void()>& launch) {
  if (started().host) return TolvexHost::alreadyStarted;
  std::string path = settingsPath;
  if (path.empty()) {
    if (const char* fromEnvironment = std::getenv("TOLVEX_SETTINGS")) path = fromEnvironment;
  }
  TolvexSettings settings;
  if (!path.empty()) {
    std::string error;
    auto loaded = TolvexSettings::load(path, &error);
    if (!loaded) {
      reportStartFailure(error);
      return TolvexHost::badSettings;
    }
    settings = std::move(*loaded);
  }
  return startHost(settings, kind, launch);
}

}  // namespace tolvex::bridge

namespace {

void launchHook() { TolvexSDK::didFinishLaunching(nullptr); }

}  // namespace

int TolvexHost::start(const std::string& settingsPath, Kind kind) {
  return tolvex::bridge::startHost(settingsPath, kind, launchHook);
}

int TolvexHost::start(const TolvexSettings& settings, Kind kind) {
  return tolvex::bridge::startHost(settings, kind, launchHook);
}

bool TolvexHost::isStarted() { return tolvex::bridge::startedHost().host != nullptr; }

tolvex::ScreenRef TolvexHost::rootScreen() {
  const auto& host = tolvex::bridge::startedHost().host;
  return host ? host->rootScreen() : nullptr;
}

void TolvexHost::tick() {
  if (auto* loop = tolvex::bridge::startedHost().loop) loop->tick();
}

void TolvexHost::runFor(double seconds) {
  if (auto* loop = tolvex::bridge::startedHost().loop; loop && seconds > 0) loop->runFor(seconds);
}

const char* TolvexHost::resultText(int result) {
  switch (result) {
    case started:
      return "started";
    case badSettings:
      return "the settings file cannot be read or is not valid";
    case alreadyStarted:
      return "a host is already started";
    case noHost:
      return "the host could not start";
    case dataDirUnwritable:
      return "the data folder cannot be written";
    default:
      return "unknown result";
  }
}
