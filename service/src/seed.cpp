/*
 * Turns seed JSON into a Seed and writes a Seed into the stores, as two separate steps.
 * parseSeed() goes through the whole document and throws SeedError at the first problem, so a
 * refused seed has touched no store. Games are read before banner placements, because placements
 * are checked against the game keys collected on the way. A file and the built-in text take the
 * same path and differ only in the origin named in errors. applySeed() then hands each list to its
 * store and checks nothing itself.
 */
#include "seed.h"

#include "content_pages.h"
#include "service_protocol.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace tolvex::sandbox {

extern const std::string_view kDefaultSeedJson;

namespace {

using nlohmann::json;

// Reads members of the seed's JSON and ends its own checks in fail(), so that each message carries
// the origin. The `where` arguments only serve to say in a message which entry is meant.
class SeedReader {
 public:
  explicit SeedReader(const std::string& origin) : origin_(origin) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw SeedError(fmt::format("seed file {}: {}", origin_, what));
  }

  // Ids may be written as numbers; anything else must be text.
  std::string text(const json& object, const char* member, const std::string& where,
                   bool required) const {
    // Only absence is excused when `required` is false: a member that is present, even as null,
    // must be a string or an integer. 12 gives "12", while 1.5 and true are refused.
    const auto it = object.find(member);
    if (it == object.end()) {
      if (required) fail(fmt::format("{} has no \"{}\"", where, member));
      return {};
    }
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    fail(fmt::format("\"{}\" of {} must be text", member, where));
  }

  // text() accepts "" even for a required member, so ids and codes that must not be blank go
  // through here.
  std::string nonEmptyText(const json& object, const char* member, const std::string& where) const {
    std::string value = text(object, member, where, true);
    if (value.empty()) fail(fmt::format("\"{}\" of {} must not be empty", member, where));
    return value;
  }

  std::string textOr(const json& object, const char* member, const std::string& where,
                     std::string fallback) const {
    // The fallback covers a missing member only; a present one of the wrong type still fails.
    return object.contains(member) ? text(object, member, where, true) : fallback;
  }

  // Catches misspelt optional members, which would otherwise be ignored.
  void onlyMembers(const json& object, const std::set<std::string>& members,
                   const std::string& where) const {
    for (const auto& [member, value] : object.items()) {
      if (!members.contains(member)) fail(fmt::format("unknown member \"{}\" in {}", member, where));
    }
  }

  // The result can refer into `root`, which must then outlive it. `root` is not always the whole
  // document: placements() passes one placement to read its "banners".
  const json& list(const json& root, const char* member) const {
    // Static because a reference to it is returned; a missing list reads as an empty one.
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
      // A user without an email or gender gets an empty string for it.
      users.push_back({text(entry, "id", where, true), text(entry, "name", where, true),
                       text(entry, "email", where, false), text(entry, "gender", where, false)});
    }
    return users;
  }

  std::vector<Seed::Placement> placements(const json& root,
                                          const std::set<std::string>& gameKeys) const {
    std::vector<Seed::Placement> placements;
    // Codes are unique within a game, so two games may both have a placement "main".
    std::set<std::pair<std::string, std::string>> placed;
    // Banner ids are unique across all placements of a game: id "7" under two codes of one game is
    // refused, but two games may each use it.
    std::map<std::string, std::set<std::string>> bannerIdsOfGame;
    const std::string where = "an entry of \"bannerPlacements\"";
    for (const auto& entry : list(root, "bannerPlacements")) {
      onlyMembers(entry, {"gameKey", "code", "banners"}, where);
      Seed::Placement placement{text(entry, "gameKey", where, true),
                                nonEmptyText(entry, "code", where), {}};
      const std::string which =
          fmt::format("placement \"{}\" of game \"{}\"", placement.code, placement.gameKey);
      if (!gameKeys.contains(placement.gameKey)) {
        fail(fmt::format("{} names a game that \"games\" does not have", which));
      }
      if (!placed.emplace(placement.gameKey, placement.code).second) {
        fail(fmt::format("{} appears twice", which));
      }
      for (const auto& bannerEntry : list(entry, "banners")) {
        Banner b = banner(bannerEntry, "a banner of " + which);
        if (!bannerIdsOfGame[placement.gameKey].insert(b.id).second) {
          fail(fmt::format("banner \"{}\" of game \"{}\" appears twice", b.id,
                           placement.gameKey));
        }
        placement.banners.push_back(std::move(b));
      }
      placements.push_back(std::move(placement));
    }
    return placements;
  }

 private:
  Banner banner(const json& entry, const std::string& where) const {
    onlyMembers(entry,
                {"id", "type", "direction", "location", "showSec", "oneday", "page", "linkType",
                 "linkUrl"},
                where);
    // Braced initialisation reads the members in order.
    Banner b{nonEmptyText(entry, "id", where),  text(entry, "type", where, true),
             text(entry, "direction", where, true), text(entry, "location", where, true),
             textOr(entry, "showSec", where, "0"),  textOr(entry, "oneday", where, "0"),
             text(entry, "page", where, true),      textOr(entry, "linkType", where, ""),
             textOr(entry, "linkUrl", where, "")};
    const std::string which = fmt::format("banner \"{}\"", b.id);
    // The three texts are checked together, since a layout is a combination of them.
    if (!bannerLayout(b.type, b.direction, b.location)) {
      fail(fmt::format(
          "{}: type \"{}\", direction \"{}\" and location \"{}\" are no banner layout", which,
          b.type, b.direction, b.location));
    }
    // The value stays text and is only tested here: "30" and the JSON number 30 pass, while "-5",
    // "3s" and "" do not.
    if (!parseDecimal(b.showSeconds)) {
      fail(fmt::format("\"showSec\" of {} must be a whole number of seconds", which));
    }
    if (b.oneDay != "0" && b.oneDay != "1") {
      fail(fmt::format("\"oneday\" of {} must be \"0\" or \"1\"", which));
    }
    if (!isPageName(b.page)) {
      fail(fmt::format("\"page\" of {} must be a page name (letters, digits, '-', '_')", which));
    }
    return b;
  }

  // A reference, not a copy, so a reader must not outlive the origin string. builtInSeed() passes
  // a temporary, which lasts until parseSeed() returns.
  const std::string& origin_;
};

}  // namespace

Seed parseSeed(std::string_view text, const std::string& origin) {
  const SeedReader reader(origin);
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {  // also numbers too large for any type
    // fail() never returns, so the code after the catch can rely on a parsed `root`.
    reader.fail(fmt::format("not valid JSON ({})", e.what()));
  }
  // An array or a bare value is valid JSON too, so this needs a check of its own.
  if (!root.is_object()) reader.fail("must hold a JSON object");
  reader.onlyMembers(
      root, {"games", "facebookUsers", "googleUsers", "oauthClients", "bannerPlacements"},
      "the seed");

  Seed seed;
  std::set<std::string> gameKeys;
  for (const auto& entry : reader.list(root, "games")) {
    seed.games.push_back({reader.text(entry, "gameKey", "an entry of \"games\"", true),
                          reader.text(entry, "name", "an entry of \"games\"", false)});
    // Collected for placements() below, wherever "games" stands in the document.
    gameKeys.insert(seed.games.back().gameKey);
  }
  seed.facebookUsers = reader.users(root, "facebookUsers");
  seed.googleUsers = reader.users(root, "googleUsers");
  for (const auto& entry : reader.list(root, "oauthClients")) {
    Seed::Client client{reader.text(entry, "provider", "an entry of \"oauthClients\"", true),
                        reader.text(entry, "clientId", "an entry of \"oauthClients\"", true)};
    // A client names its provider as text, so a misspelt one has to be caught here.
    if (client.provider != kFacebookProvider && client.provider != kGoogleProvider) {
      reader.fail(fmt::format("unknown provider \"{}\" (use \"{}\" or \"{}\")", client.provider,
                              kFacebookProvider, kGoogleProvider));
    }
    seed.oauthClients.push_back(std::move(client));
  }
  seed.bannerPlacements = reader.placements(root, gameKeys);
  return seed;
}

Seed readSeedFile(const std::string& path) {
  // Binary mode hands the parser the file's bytes unchanged, without line-end translation on
  // Windows.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SeedError(fmt::format("seed file {}: cannot be read", path));
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file arrives as "" and fails as invalid JSON, with the path in the message.
  return parseSeed(text.str(), path);
}

Seed builtInSeed() { return parseSeed(kDefaultSeedJson, "(built-in default)"); }

void applySeed(const Seed& seed, AccountStore& accounts, DevIdentityStore& devIdentities,
               PromotionStore& promotions) {
  // Games go in first, so each placement's game is stored before its banners. No transaction is
  // opened here; a caller that wants all or nothing must hold one.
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
  for (const auto& placement : seed.bannerPlacements) {
    promotions.putPlacement(placement.gameKey, placement.code, placement.banners);
  }
}

}  // namespace tolvex::sandbox
