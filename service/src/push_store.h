#pragma once

#include "clock.h"
#include "database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::sandbox {

// One push as a device's poll hands it over.
struct StoredPush {
  std::int64_t id = 0;  // grows with every push, whatever its device
  std::string payload;  // a JSON object's text
};

// The push channel's devices and the pushes waiting for them. A device is an
// installation of an application with one token of 32 random bytes; only the
// token's hash is stored.
class PushStore {
 public:
  // Keeps only this many of a device's newest pushes.
  static constexpr int kKeptPerDevice = 1000;

  // Makes the channel's tables when the database has none.
  PushStore(Database& db, Clock clock);

  // The installation's token: the one it names when that is its current one,
  // else a fresh one, which replaces any earlier.
  std::string registerDevice(const std::string& installation, const std::optional<std::string>& token);
  bool hasDevice(const std::string& tokenHash);
  // The newest push's id for the device, 0 when it has had none.
  std::int64_t newestPush(const std::string& tokenHash);
  // The device's pushes after `after`, oldest first, at most `limit`.
  std::vector<StoredPush> pushesAfter(const std::string& tokenHash, std::int64_t after, int limit);
  // Stores a push for the device; answers its id.
  std::int64_t addPush(const std::string& tokenHash, const std::string& payload);
  // The hashes of the registered devices whose tokens the account's devices
  // sent as "pPushKey" when signing in.
  std::vector<std::string> devicesOfAccount(const std::string& accountKey);

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace tolvex::sandbox
