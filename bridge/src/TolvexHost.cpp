// Which host, on which exchange: the one place the SDK is composed with a host.
#include "tolvex/TolvexHost.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "TolvexStartedHost.h"
#include "net/TolvexHttpExchange.h"
#include "runtime/TolvexPaths.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/desktop/desktop_host.h"
#include "tolvex/headless/headless_screen_host.h"
#include "tolvex/linux/writable_folder.h"
#include "util/TolvexApplicationEvents.h"
#include "util/TolvexJSON.h"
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

// The push channel holds a poll for up to 25 seconds; its exchanges may take longer than a request.
constexpr double kPushExchangeTimeoutSeconds = 40;

std::shared_ptr<TolvexScreenProvider>& screenProvider() {
  static auto* const provider = new std::shared_ptr<TolvexScreenProvider>();  // lives as long as the process
  return *provider;
}

// The provider's screens: they draw, load their pages and animate on the host's loop.
StartedHost makeDesktopHostWithScreens(const TolvexSettings& settings, desktop::DesktopHost::Options options,
                                       TolvexScreenProvider& provider) {
  auto screens = provider.makeScreenHost(settings);
  if (!screens) return {};
  auto host = std::make_shared<desktop::DesktopHost>(options, std::move(screens), provider.rootScreen(),
                                                     std::make_unique<net::CurlHttpExchange>());
  provider.attach(host->loop(), [](const std::string& line) { TolvexLog::pushLogText(line); });
  return StartedHost{host, &host->loop(), nullptr};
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
  options.pushChannelURL = settings.pushChannelURL;
  options.pushHttp = std::make_shared<net::CurlHttpExchange>(kPushExchangeTimeoutSeconds);
  options.sandboxStore = sandboxStoreSettings(settings, paths);
  if (const auto& provider = screenProvider()) return makeDesktopHostWithScreens(settings, options, *provider);
  // Without a screen provider, the desktop keeps its screens as view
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

// Every folder the SDK keeps files in, made and tried; what failed, or none.
std::optional<std::string> unwritableDataFolder(const DataPaths& paths) {
  const std::set<std::filesystem::path> folders = {paths.preferencesFile.parent_path(), paths.keychainFile.parent_path(),
                                                   paths.documentsDir};
  for (const auto& folder : folders) {
    if (auto problem = linux_host::whyFolderUnwritable(folder)) return problem;
  }
  return std::nullopt;
}

// A launcher starts the desktop game with the notification the user opened.
std::optional<JSON> launchNotificationFromEnvironment() {
  const char* text = std::getenv("TOLVEX_LAUNCH_NOTIFICATION");
  if (text == nullptr || *text == '\0') return std::nullopt;
  auto payload = parseJSON(text);
  if (!payload || !payload->is_object()) {
    TolvexLog::pushLog("[TolvexHost] TOLVEX_LAUNCH_NOTIFICATION is not a JSON object; the application starts without it.");
    return std::nullopt;
  }
  return payload;
}

}  // namespace

const StartedHost& startedHost() { return started(); }

void reportStartFailure(const std::string& line) {
  std::fprintf(stderr, "tolvex: %s\n", line.c_str());
  TolvexLog::pushLogText(line);
}

int startHost(const TolvexSettings& settings, TolvexHost::Kind kind, const ApplicationHooks& hooks,
              const std::optional<JSON>& launchNotification) {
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
  current.host->notifications().setEvents(hooks.notifications);
  for (const std::string& warning : current.host->startupWarnings()) TolvexLog::pushLog("[TolvexHost] %@", warning);
  // Later ones as they come, on the main thread whichever thread warns.
  platform::RunLoop& loop = current.host->runLoop();
  current.host->setWarningSink([&loop](const std::string& line) {
    loop.post([line] { TolvexLog::pushLog("[TolvexHost] %@", line); });
  });
  const auto notification = launchNotification || kind == TolvexHost::Kind::headless
                                ? launchNotification
                                : launchNotificationFromEnvironment();
  TolvexSDK::LaunchOptions options;
  if (notification) options.emplace(platform::kLaunchOptionsRemoteNotificationKey, *notification);
  if (hooks.launch) hooks.launch(notification ? &options : nullptr);
  JSON userInfo = JSON::object();
  for (const auto& [key, value] : options) userInfo[key] = value;
  ApplicationEvents::shared().post(ApplicationEvent::didFinishLaunching, userInfo);
  return TolvexHost::started;
}

int startHost(const std::string& settingsPath, TolvexHost::Kind kind, const ApplicationHooks& hooks,
              const std::optional<JSON>& launchNotification) {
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
  return startHost(settings, kind, hooks, launchNotification);
}

}  // namespace tolvex::bridge

namespace {

// Without an application delegate of its own, the game's events go to the facade's hooks.
tolvex::bridge::ApplicationHooks facadeHooks() {
  return {TolvexSDK::didFinishLaunching,
          {TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken,
           TolvexSDK::applicationDidReceiveRemoteNotification, TolvexSDK::applicationDidReceiveLocalNotification}};
}

}  // namespace

int TolvexHost::start(const std::string& settingsPath, Kind kind) {
  return tolvex::bridge::startHost(settingsPath, kind, facadeHooks());
}

int TolvexHost::start(const TolvexSettings& settings, Kind kind) {
  return tolvex::bridge::startHost(settings, kind, facadeHooks());
}

bool TolvexHost::isStarted() { return tolvex::bridge::startedHost().host != nullptr; }

void TolvexHost::setScreenProvider(std::shared_ptr<TolvexScreenProvider> provider) {
  tolvex::bridge::screenProvider() = std::move(provider);
}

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
