/*
 * Builds either kind of host from the same settings: the data paths are worked out first, copied
 * into that host's options, and the finished host is returned with its loop. The loop and headless
 * pointers are borrowed from the host, so they are good only while the shared pointer beside them,
 * or a copy of it, is kept.
 */
#include "TolvexHostFactory.h"

#include "TolvexHttpExchange.h"
#include "core/TolvexPaths.h"
#include "tolvex/desktop/desktop_host.h"
#include "tolvex/headless/headless_screen_host.h"

namespace tolvex::bridge {

StartedHost makeHeadlessHost(const TolvexSettings& settings) {
  const DataPaths paths = dataPaths(settings);
  headless::HeadlessHost::Options options;
  // The host takes the folder above the documents folder: for /data/Documents it gets /data.
  options.dataDir = paths.documentsDir.parent_path();
  options.preferencesFile = paths.preferencesFile;
  options.keychainFile = paths.keychainFile;
  options.resourcesDir = settings.resourcesDir;
  options.virtualClock = false;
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
  // Until the toolkit's screens are in, the desktop keeps its screens as view models.
  auto root = std::make_shared<headless::HeadlessScreen>("GameRoot", std::vector<std::string>{},
                                                         std::vector<std::string>{});
  auto host = std::make_shared<desktop::DesktopHost>(
      options, std::make_unique<headless::HeadlessScreenHost>(settings.resourcesDir), root,
      std::make_unique<SdkHttpExchange>());
  // The null headless pointer is what makes the tolvex_headless functions treat a desktop host as
  // no host.
  return StartedHost{host, &host->loop(), nullptr};
}

}  // namespace tolvex::bridge
