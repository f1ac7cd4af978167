// A game's start on the headless host, for the fault tests of the stored
// files:
//   stored_files_probe SETTINGS KEY [READ_KEY...]
// Starts the host on the settings' data folder and prints the device
// identifier it uses ("device ID", then "temporary" when the SDK says it
// could not read the stored one). A non-empty KEY is written as a preference
// and as a keychain item, both with the value KEY + "-value". Then every
// READ_KEY found is printed, "preference KEY VALUE" and "item KEY VALUE".
// Exits 3 when the host does not start.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolvex/TolvexDevice.h"
#include "tolvex/TolvexHost.h"
#include "tolvex/TolvexSDK.h"
#include "tolvex/tolvex_host.h"
#include "util/TolvexUtil.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: stored_files_probe SETTINGS KEY [READ_KEY...]\n");
    return 2;
  }
  if (TolvexHost::start(argv[1], TolvexHost::Kind::headless) != TolvexHost::started) {
    std::printf("no host\n");
    return 3;
  }
  std::printf("device %s\n", tolvex::textOrEmpty(TolvexSDK::getDevice()->mobileID()).c_str());
  char* log = tolvex_host_log_text();
  if (log != nullptr && std::string(log).find("this run uses a temporary one") != std::string::npos) {
    std::printf("temporary\n");
  }
  std::free(log);
  if (const std::string key = argv[2]; !key.empty()) {
    TolvexUtil::setCacheData(key, TolvexUtil::CacheValue(key + "-value"));
    TolvexUtil::updateKeychainCache(key, key + "-value");
  }
  for (int i = 3; i < argc; ++i) {
    const std::string key = argv[i];
    if (const auto value = TolvexUtil::getCacheData(key)) {
      std::printf("preference %s %s\n", key.c_str(), TolvexUtil::textValue(*value).c_str());
    }
    if (const std::string item = TolvexUtil::getKeychainCache(key); !item.empty()) {
      std::printf("item %s %s\n", key.c_str(), item.c_str());
    }
  }
  return 0;
}
