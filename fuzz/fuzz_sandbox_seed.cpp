// The seed file loader: any text is a seed or a SeedError naming the file,
// and a seed that loads leaves every game, OAuth client and banner placement
// it names stored.
#include "fuzz_sandbox.h"

using namespace tolvex::sandbox;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::defaultMaxLen(argc, argv, 1024 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The sandbox's stores, unseeded: the seed is the input.
  static SandboxStores stores(":memory:", systemSeconds);
  Database& db = stores.database;
  AccountStore& accounts = stores.accounts;
  DevIdentityStore& devIdentities = stores.devIdentities;
  PromotionStore& promotions = stores.promotions;
  Seed seed;
  try {
    seed = parseSeed(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
  } catch (const SeedError& e) {
    if (std::string_view(e.what()).find("fuzz.json") == std::string_view::npos) {
      fuzz::violated("a seed error that does not name the file");
    }
    return 0;
  }
  try {
    db.write([&](Transaction&) {
      applySeed(seed, accounts, devIdentities, promotions);
      for (const auto& game : seed.games) {
        if (!accounts.hasGame(game.gameKey)) fuzz::violated("a seeded game is missing");
      }
      for (const auto& client : seed.oauthClients) {
        if (!devIdentities.hasClient(client.provider, client.clientId)) {
          fuzz::violated("a seeded client is missing");
        }
      }
      for (const auto& placement : seed.bannerPlacements) {
        if (promotions.banners(placement.gameKey, placement.code) != placement.banners) {
          fuzz::violated("a seeded placement is not stored as given");
        }
      }
      throw fuzz::RollBack{};
    });
  } catch (const fuzz::RollBack&) {
  }
  return 0;
}
