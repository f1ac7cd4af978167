#pragma once

#include "account_store.h"
#include "dev_identity_store.h"
#include "promotion_store.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox {

class SeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Seed {
  struct Game {
    std::string gameKey;
    std::string name;
  };
  struct Client {
    std::string provider;
    std::string clientId;
  };
  // The banners a game shows for one placement code, in order.
  struct Placement {
    std::string gameKey;
    std::string code;
    std::vector<Banner> banners;

    bool operator==(const Placement&) const = default;
  };
  std::vector<Game> games;
  std::vector<DevUser> facebookUsers;
  std::vector<DevUser> googleUsers;
  std::vector<Client> oauthClients;
  std::vector<Placement> bannerPlacements;
};

// Throws SeedError whose message names `origin`.
Seed parseSeed(std::string_view json, const std::string& origin);
Seed readSeedFile(const std::string& path);
// The copy of service/seed/default.json built into the binary.
Seed builtInSeed();

// Upserts, and replaces the banners of each placement it names, so loading the
// same seed again changes nothing.
void applySeed(const Seed& seed, AccountStore& accounts, DevIdentityStore& devIdentities,
               PromotionStore& promotions);

}  // namespace tolvex::sandbox
