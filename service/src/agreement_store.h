#pragma once

#include "clock.h"
#include "database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::sandbox {

// A player's answer to the night-time push question, per game and provider.
struct NightPushConsent {
  std::string gameKey;
  std::string provider;  // a "pIDP" code; empty when the player had none
  bool agreed = false;
  std::int64_t updatedAt = 0;

  bool operator==(const NightPushConsent&) const = default;
};

// The consents the terms screen reported; the latest answer replaces earlier ones.
class AgreementStore {
 public:
  // Makes the table when the database has none.
  AgreementStore(Database& db, Clock clock);

  // Stores the answer with the current time.
  void putNightPush(const std::string& gameKey, const std::string& provider, bool agreed);
  // Every stored consent, by game and then provider.
  std::vector<NightPushConsent> nightPushConsents();

 private:
  Database& db_;
  Clock clock_;
};

}  // namespace tolvex::sandbox
