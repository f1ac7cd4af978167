#include "TolvexHostFactory.h"

#include "core/TolvexPaths.h"

namespace tolvex::bridge {

StartedHost makeHeadlessHost(const TolvexSettings& settings) {
  const DataPaths paths = dataPaths(settings);
  headless::HeadlessHost::Options options;
  options.dataDir = paths.documentsDir.parent_path();
  options.preferencesFile = paths.preferencesFile;
  options.keychainFile = paths.keychainFile;
  options.resourcesDir = settings.resourcesDir;
  options.virtualClock = false;
  auto host = std::make_shared<headless::HeadlessHost>(options);
  return StartedHost{host, &host->loop(), host.get()};
}

}  // namespace tolvex::bridge
