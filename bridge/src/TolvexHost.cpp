// Which host, on which exchange: the one place the SDK is composed with a host.
#include "tolvex/TolvexHost.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include <fmt/format.h>

#include "TolvexResources.h"
#include "TolvexStartedHost.h"
#include "TolvexWindowScreens.h"
#include "net/TolvexHttpExchange.h"
#include "runtime/TolvexPaths.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/desktop/desktop_host.h"
#include "tolvex/common/module_file.h"
#include "tolvex/common/writable_folder.h"
#include "tolvex/headless/headless_screen_host.h"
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

// A push token as a device's notification service issues one: 32 bytes, new for each start.
std::optional<std::vector<std::uint8_t>> randomDeviceToken() {
  try {
    std::random_device source;
    std::vector<std::uint8_t> token(32);
    for (auto& byte : token) byte = static_cast<std::uint8_t>(source());
    return token;
  } catch (const std::exception&) {
    return std::nullopt;  // no source of random numbers: the registration does not answer
  }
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
  options.http = std::make_shared<net::EngineHttpExchange>();
  auto host = std::make_shared<headless::HeadlessHost>(options);
  // A device answers a push registration at once, so a login need not wait for the token.
  host->notificationCenter().tokenToIssue = randomDeviceToken();
  return StartedHost{host, &host->loop(), host.get()};
}

// The push channel holds a poll for up to 25 seconds; its exchanges may take longer than a request.
constexpr double kPushExchangeTimeoutSeconds = 40;

std::shared_ptr<TolvexScreenProvider>& screenProvider() {
  static auto* const provider = new std::shared_ptr<TolvexScreenProvider>();  // lives as long as the process
  return *provider;
}

// The game's own window, for screens in a window of their own; kept from before the start.
struct GameWindow {
  std::string kind;
  std::uint64_t handle = 0;
};
GameWindow& gameWindow() {
  static auto* const window = new GameWindow();  // lives as long as the process
  return *window;
}

// The provider the started desktop host draws its screens with, for as long as the process runs.
std::shared_ptr<TolvexScreenProvider>& activeProvider() {
  static auto* const provider = new std::shared_ptr<TolvexScreenProvider>();  // lives as long as the process
  return *provider;
}

// The provider's screens: they draw, load their pages and animate on the host's loop.
StartedHost makeDesktopHostWithScreens(const TolvexSettings& settings, desktop::DesktopHost::Options options,
                                       const std::shared_ptr<TolvexScreenProvider>& provider) {
  auto screens = provider->makeScreenHost(settings);
  if (!screens) return {};
  auto host = std::make_shared<desktop::DesktopHost>(options, std::move(screens), provider->rootScreen(),
                                                     std::make_unique<net::EngineHttpExchange>());
  provider->attach(host->loop(), [](const std::string& line) { TolvexLog::pushLogText(line); });
#ifndef _WIN32
  // Another library's loop (GLib's, for screens in a window of their own) waits with this one.
  if (auto* joined = provider->joinedLoop()) host->loop().join(joined);
#endif
  if (!gameWindow().kind.empty()) provider->setGameWindow(gameWindow().kind, gameWindow().handle);
  activeProvider() = provider;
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
  options.pushHttp = std::make_shared<net::EngineHttpExchange>(kPushExchangeTimeoutSeconds);
  options.sandboxStore = sandboxStoreSettings(settings, paths);
  if (const auto& provider = screenProvider()) return makeDesktopHostWithScreens(settings, options, provider);
  std::string why;
  if (const auto provider = windowScreenProvider(settings, why)) return makeDesktopHostWithScreens(settings, options, provider);
  if (!why.empty()) {
    TolvexLog::pushLog("[TolvexHost] the screens are view models, not drawn: %@", why);
  }
  // Without a screen provider, the desktop keeps its screens as view
  // models. Its web views and the sign-in clients' codes and tokens go through
  // exchanges that write no log lines.
  static net::EngineHttpExchange pageLoader;  // outlives every screen
  auto screens = std::make_unique<headless::HeadlessScreenHost>(settings.resourcesDir, nullptr, &pageLoader);
  headless::HeadlessScreenHost& screenHost = *screens;
  auto root = screens->makeBareScreen("GameRoot");
  auto host = std::make_shared<desktop::DesktopHost>(options, std::move(screens), root,
                                                     std::make_unique<net::EngineHttpExchange>());
  screenHost.attachRunLoop(&host->loop());
  return StartedHost{host, &host->loop(), nullptr};
}

// Every folder the SDK keeps files in, made and tried; what failed, or none.
std::optional<std::string> unwritableDataFolder(const DataPaths& paths) {
  const std::set<std::filesystem::path> folders = {paths.preferencesFile.parent_path(), paths.keychainFile.parent_path(),
                                                   paths.documentsDir};
  for (const auto& folder : folders) {
    if (auto problem = common::whyFolderUnwritable(folder)) return problem;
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

// Settings the game set in code for the start, over the file's.
std::vector<std::pair<std::string, std::string>>& settingsFromCode() {
  static auto* const pending = new std::vector<std::pair<std::string, std::string>>();  // lives as long as the process
  return *pending;
}

// What the last start that found no resources looked for, for resultText.
std::string& resourcesProblem() {
  static auto* const text = new std::string("the SDK's screen definitions (Views.json) were not found");
  return *text;
}

// A game that names no application id gets folders, keychain items and a
// device of its own: the program's name.
std::string defaultAppId() {
  std::string name = common::programName();
  if (name.empty() || name.front() == '.') name = "tolvex-game";
  return name;
}

// The settings as the host runs with them: an application id and the resources found.
std::optional<TolvexSettings> completedSettings(TolvexSettings settings) {
  if (settings.appId.empty()) settings.appId = defaultAppId();
  const ResourceSearch resources = findResources(settings);
  if (!resources.found) {
    std::string folders;
    for (const auto& folder : resources.tried) folders += (folders.empty() ? "" : ", ") + folder.string();
    resourcesProblem() = "no usable screen definitions (Views.json) in " + folders;
    reportStartFailure(resourcesProblem() + (settings.resourcesDir.empty() ? "; set \"resourcesDir\" to the SDK's share/tolvex folder" : ""));
    return std::nullopt;
  }
  settings.resourcesDir = resources.found->string();
  return settings;
}

}  // namespace

const StartedHost& startedHost() { return started(); }

void reportStartFailure(const std::string& line) {
  std::fprintf(stderr, "tolvex: %s\n", line.c_str());
  TolvexLog::pushLogText(line);
}

int startHost(const TolvexSettings& given, TolvexHost::Kind kind, const ApplicationHooks& hooks,
              const std::optional<JSON>& launchNotification) {
  StartedHost& current = started();
  if (current.host) return TolvexHost::alreadyStarted;
  const auto completed = completedSettings(given);
  if (!completed) return TolvexHost::noResources;
  const TolvexSettings& settings = *completed;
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
  for (const auto& [name, value] : settingsFromCode()) settings.set(name, value, nullptr);
  return startHost(settings, kind, hooks, launchNotification);
}

bool setGameWindow(const std::string& kind, std::uint64_t handle) {
  gameWindow() = {kind, handle};
  const auto& provider = activeProvider();
  return provider && provider->setGameWindow(kind, handle);
}

bool setSettingForStart(const std::string& name, const std::string& value, std::string* error) {
  if (started().host) {
    if (error) *error = "the host is already started";
    return false;
  }
  // Checked now, so that the game hears of a mistake where it made it.
  TolvexSettings check;
  if (!check.set(name, value, error)) return false;
  settingsFromCode().emplace_back(name, value);
  return true;
}

}  // namespace tolvex::bridge

namespace {

// Without an application delegate of its own, the game's events go to the facade's hooks.
tolvex::bridge::ApplicationHooks facadeHooks() {
  return {TolvexSDK::didFinishLaunching,
          {TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken,
           TolvexSDK::applicationDidReceiveRemoteNotification, TolvexSDK::applicationDidReceiveLocalNotification,
           TolvexSDK::applicationWillPresentRemoteNotification, TolvexSDK::applicationDidOpenRemoteNotification}};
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
    case noResources:
      return tolvex::bridge::resourcesProblem().c_str();
    default:
      return "unknown result";
  }
}
