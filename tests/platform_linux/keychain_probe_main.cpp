// Runs the keychain factory in a process of its own (GLib keeps one session
// bus connection per process) and prints what it chose:
//   backend <name>
//   warning <text>     (once per warning)
//   uuid <value>       (with an application id: the device identifier,
//                       read or minted when missing as the SDK does)
//   libsecret <yes|no> (whether the process has libsecret mapped by then)
// With --churn it instead stores and deletes items of its own application
// in the Secret Service without end, printing "ready" once 40 exist, as a
// busy neighbour would.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "tolvex/common/keychain_backend.h"
#include "tolvex/linux/keychain_factory.h"
#include "tolvex/linux/secret_service_keychain_store.h"

namespace {

constexpr const char* kDeviceIdentifierKey = "uuid";

int churn(const std::string& appId) {
  tolvex::linux_host::SecretServiceKeychainStore store(appId);
  constexpr int kItems = 40;
  for (int i = 0; i < kItems; ++i) {
    store.write(fmt::format("item{}", i), "value");
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0;; i = (i + 1) % kItems) {
    store.remove(fmt::format("item{}", i));
    store.write(fmt::format("item{}", i), "value");
  }
}

bool libsecretMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libsecret-1.so") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--churn") == 0) {
    return churn(argv[2]);
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FALLBACK_PATH [APP_ID] | --churn APP_ID\n", argv[0]);
    return 2;
  }
  const bool deviceId = argc == 3;
  const auto store = tolvex::linux_host::makeKeychainStore(
      deviceId ? argv[2] : "org.tolvex.test.probe", argv[1],
      deviceId ? std::set<std::string>{kDeviceIdentifierKey} : std::set<std::string>{},
      [](const std::string& line) { std::printf("warning %s\n", line.c_str()); });
  std::printf("backend %s\n", tolvex::common::keychainBackendName(*store).c_str());
  if (deviceId) {
    auto uuid = store->read(kDeviceIdentifierKey);
    if (!uuid) {
      uuid = fmt::format("{:016x}", std::mt19937_64(std::random_device{}())());
      store->write(kDeviceIdentifierKey, *uuid);
    }
    std::printf("uuid %s\n", uuid->c_str());
  }
  std::printf("libsecret %s\n", libsecretMapped() ? "yes" : "no");
  return 0;
}
