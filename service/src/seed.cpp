#include "seed.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>

namespace tolvex::sandbox {

extern const std::string_view kDefaultSeedJson;

namespace {

using nlohmann::json;

class SeedReader {
 public:
  explicit SeedReader(const std::string& origin) : origin_(origin) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw SeedError(fmt::format("seed file {}: {}", origin_, what));
  }

  // Ids may be written as numbers; anything else must be text.
  std::string text(const json& object, const char* member, const std::string& where,
                   bool required) const {
    const auto it = object.find(member);
    if (it == object.end()) {
      if (required) fail(fmt::format("{} has no \"{}\"", where, member));
      return {};
    }
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    fail(fmt::format("\"{}\" of {} must be text", member, where));
  }

  const json& list(const json& root, const char* member) const {
    static const json kEmpty = json::array();
    const auto it = root.find(member);
    if (it == root.end()) return kEmpty;
    if (!it->is_array()) fail(fmt::format("\"{}\" must be an array", member));
    for (const auto& entry : *it) {
      if (!entry.is_object()) fail(fmt::format("every entry of \"{}\" must be an object", member));
    }
    return *it;
  }

  std::vector<DevUser> users(const json& root, const char* member) const {
    std::vector<DevUser> users;
    for (const auto& entry : list(root, member)) {
      const std::string where = fmt::format("an entry of \"{}\"", member);
      users.push_back({text(entry, "id", where, true), text(entry, "name", where, true),
                       text(entry, "email", where, false), text(entry, "gender", where, false)});
    }
    return users;
  }

 private:
  const std::string& origin_;
};

}  // namespace

Seed parseSeed(std::string_view text, const std::string& origin) {
  const SeedReader reader(origin);
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {  // also numbers too large for any type
    reader.fail(fmt::format("not valid JSON ({})", e.what()));
  }
  if (!root.is_object()) reader.fail("must hold a JSON object");
  static const std::set<std::string> kMembers = {"games", "facebookUsers", "googleUsers",
                                                 "oauthClients"};
  for (const auto& [member, value] : root.items()) {
    if (!kMembers.contains(member)) reader.fail(fmt::format("unknown member \"{}\"", member));
  }

  Seed seed;
  for (const auto& entry : reader.list(root, "games")) {
    seed.games.push_back({reader.text(entry, "gameKey", "an entry of \"games\"", true),
                          reader.text(entry, "name", "an entry of \"games\"", false)});
  }
  seed.facebookUsers = reader.users(root, "facebookUsers");
  seed.googleUsers = reader.users(root, "googleUsers");
  for (const auto& entry : reader.list(root, "oauthClients")) {
    Seed::Client client{reader.text(entry, "provider", "an entry of \"oauthClients\"", true),
                        reader.text(entry, "clientId", "an entry of \"oauthClients\"", true)};
    if (client.provider != kFacebookProvider && client.provider != kGoogleProvider) {
      reader.fail(fmt::format("unknown provider \"{}\" (use \"{}\" or \"{}\")", client.provider,
                              kFacebookProvider, kGoogleProvider));
    }
    seed.oauthClients.push_back(std::move(client));
  }
  return seed;
}

Seed readSeedFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SeedError(fmt::format("seed file {}: cannot be read", path));
  std::ostringstream text;
  text << in.rdbuf();
  return parseSeed(text.str(), path);
}

Seed builtInSeed() { return parseSeed(kDefaultSeedJson, "(built-in default)"); }

void applySeed(const Seed& seed, AccountStore& accounts, DevIdentityStore& devIdentities) {
  for (const auto& game : seed.games) accounts.putGame(game.gameKey, game.name);
  for (const auto& user : seed.facebookUsers) {
    devIdentities.putUser(kFacebookProvider, user);
  }
  for (const auto& user : seed.googleUsers) {
    devIdentities.putUser(kGoogleProvider, user);
  }
  for (const auto& client : seed.oauthClients) {
    devIdentities.putClient(client.provider, client.clientId);
  }
}

}  // namespace tolvex::sandbox
