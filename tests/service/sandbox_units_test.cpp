/*
 * Unit tests for the sandbox's building blocks: command-line parsing, seed loading, the SQLite
 * database and its transactions, server shutdown, lenient request reading and the masking of
 * secrets in the request log. The parsing and masking tests call a function directly and compare
 * its result or the exception it throws. The tests that store data open a Database or a set of
 * stores and read back through those stores or plain SQL. Where a database file is reopened, the
 * Database that wrote it has gone out of scope first. No fixture is shared, so the tests can run
 * in any order.
 */
#include "command_line.h"
#include "crypto.h"
#include "database.h"
#include "dev_identity_store.h"
#include "request_log.h"
#include "sandbox.h"
#include "sandbox_process.h"
#include "seed.h"
#include "service_protocol.h"

#include <gmock/gmock.h>
#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace tolvex::sandbox {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

TEST(SandboxCommandLine, ParsesEveryOptionInBothSpellings) {
  const CommandLine defaults = parseCommandLine({});
  EXPECT_EQ(defaults.port, 8640) << "where the SDK's default settings point";
  EXPECT_FALSE(defaults.printSettings);
  EXPECT_EQ(defaults.databasePath, "tolvex-sandbox.db");
  EXPECT_FALSE(defaults.seedPath.has_value());
  EXPECT_EQ(defaults.bindAddress, "127.0.0.1");
  EXPECT_FALSE(defaults.recordRequests);
  EXPECT_FALSE(defaults.help);
  EXPECT_EQ(defaults.pushSenderKey, "") << "no sender key is built in";

  // Both rows spell the same command line, so one set of expectations serves them. The sender key
  // k=1 contains an equals sign itself: --push-sender-key=k=1 must be split at the first one only,
  // which leaves k=1 as the value.
  for (const auto& args : std::vector<std::vector<std::string_view>>{
           {"--port", "8080", "--db", "a.db", "--seed", "s.json", "--bind", "::1",
            "--record-requests", "--push-sender-key", "k=1"},
           {"--port=8080", "--db=a.db", "--seed=s.json", "--bind=::1", "--record-requests",
            "--push-sender-key=k=1"}}) {
    const CommandLine parsed = parseCommandLine(args);
    EXPECT_EQ(parsed.port, 8080);
    EXPECT_EQ(parsed.databasePath, "a.db");
    EXPECT_EQ(parsed.seedPath, "s.json");
    EXPECT_EQ(parsed.bindAddress, "::1");
    EXPECT_TRUE(parsed.recordRequests);
    EXPECT_EQ(parsed.pushSenderKey, "k=1");
  }
  EXPECT_TRUE(parseCommandLine({"--help"}).help);
  EXPECT_TRUE(parseCommandLine({"-h"}).help);
  // The highest port number there is must be accepted; 65536 is among the refused values below.
  EXPECT_EQ(parseCommandLine({"--port", "65535"}).port, 65535);
}

TEST(SandboxCommandLine, RefusesBadOptions) {
  // The rows cover missing and empty values, a port out of range or with trailing characters such
  // as 80x, a value given to a switch that takes none, unknown options and stray words. Two rules
  // depend on a combination. Recording requests is refused with a non-loopback bind address
  // whichever option comes first, so the check cannot rely on what has been read so far. Printing
  // settings is refused with port 0.
  const std::vector<std::vector<std::string_view>> cases = {
      {"--port"},          {"--port", "-1"},      {"--port", "65536"},
      {"--port", "80x"},   {"--port", ""},        {"--port="},
      {"--db"},            {"--db", ""},          {"--bind="},
      {"--seed"},          {"--record-requests=1"}, {"--help=yes"},
      {"--verbose"},       {"8080"},              {"-p", "8080"},
      {"--record-requests", "--bind", "0.0.0.0"},   {"--bind=::", "--record-requests"},
      {"--push-sender-key"}, {"--push-sender-key", ""}, {"--push-sender-key="},
      {"--print-settings=yes"}, {"--print-settings", "--port", "0"},
      {"--store-application"}, {"--store-application="},
  };
  for (const auto& args : cases) {
    std::string joined;
    // EXPECT_THROW does not show the arguments, so they are joined here to tell which row failed.
    for (auto arg : args) joined += std::string(arg) + ' ';
    EXPECT_THROW(parseCommandLine(args), UsageError) << joined;
  }
}

TEST(SandboxCommandLine, TellsLoopbackAddressesFromOthers) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1",
                              "localhost"}) {
    EXPECT_TRUE(isLoopbackAddress(address)) << address;
    EXPECT_EQ(bindWarning(address), "") << address;
  }
  for (const char* address : {"0.0.0.0", "::", "10.0.0.1", "192.168.1.20", "128.0.0.1",
                              "::ffff:10.0.0.1", "example.test", "127.0.0.1.example.test", ""}) {
    EXPECT_FALSE(isLoopbackAddress(address)) << address;
    EXPECT_THAT(bindWarning(address), HasSubstr("not loopback")) << address;
  }
  EXPECT_TRUE(parseCommandLine({"--record-requests", "--bind", "::1"}).recordRequests);
}

TEST(SandboxCommandLine, ListeningUrlBracketsIpv6) {
  EXPECT_EQ(listeningUrl("127.0.0.1", 5000), "http://127.0.0.1:5000");
  // Without the brackets, the colons of the address could not be told from the one before the
  // port.
  EXPECT_EQ(listeningUrl("::1", 5000), "http://[::1]:5000");
}

TEST(SandboxSeed, TheBuiltInSeedIsTheShippedFile) {
  const Seed builtIn = builtInSeed();
  const Seed shipped = readSeedFile(tolvex::testing::defaultSeedPath());
  ASSERT_EQ(builtIn.games.size(), shipped.games.size());
  // at() throws on an empty list, so a seed without games fails the test instead of reading past
  // the end.
  EXPECT_EQ(builtIn.games.at(0).gameKey, "10001");
  EXPECT_GE(builtIn.facebookUsers.size(), 2u);
  EXPECT_GE(builtIn.googleUsers.size(), 2u);
  EXPECT_EQ(builtIn.facebookUsers.size(), shipped.facebookUsers.size());
  EXPECT_EQ(builtIn.oauthClients.size(), shipped.oauthClients.size());
  EXPECT_EQ(builtIn.bannerPlacements, shipped.bannerPlacements);
}

TEST(SandboxSeed, RefusesMalformedSeedsNamingTheFile) {
  // The rows range from text that is not JSON, through wrong types, to missing keys, an unknown
  // provider and an unknown key (gamez). 444e444 and 1e999 are well-formed JSON numbers too large
  // for a double. The JSON library reports those as out of range and not as a syntax error, so
  // that exception has to become a SeedError as well.
  const char* cases[] = {
      "",
      "{",
      "[]",
      R"({"games": {}})",
      R"({"games": ["10001"]})",
      R"({"games": [{"name": "no key"}]})",
      R"({"games": [{"gameKey": ["10001"]}]})",
      R"({"facebookUsers": [{"id": "1"}]})",
      R"({"googleUsers": [{"name": "no id"}]})",
      R"({"oauthClients": [{"provider": "other", "clientId": "c"}]})",
      R"({"oauthClients": [{"provider": "google"}]})",
      R"({"gamez": []})",
      "444e444",
      R"({"games": [{"gameKey": 1e999}]})",
  };
  for (const char* text : cases) {
    try {
      parseSeed(text, "/seeds/broken.json");
      // Reached only when parseSeed returns. An exception of another type is not caught below and
      // fails the test too.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const SeedError& e) {
      EXPECT_THAT(e.what(), HasSubstr("/seeds/broken.json")) << text;
    }
  }
  // A file that cannot be read gives the same exception type as one that cannot be parsed, so a
  // caller needs one handler for both.
  EXPECT_THROW(readSeedFile("/nonexistent/seed.json"), SeedError);
}

// A seed of one game whose "main" placement holds `banners`.
std::string seedWithBanners(const std::string& banners) {
  // The text is inserted as raw JSON, so a caller can also pass a wrong type: "{}" gives a
  // placement whose banners member is an object instead of a list.
  return R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [
      {"gameKey": "10001", "code": "main", "banners": )" + banners + "}]}";
}

TEST(SandboxSeed, RefusesMalformedBannersNamingTheFile) {
  // The members of a valid banner without the surrounding braces, so that a row can append one
  // more member and be refused for that member alone.
  const std::string good = R"("id": "1", "type": "1", "direction": "V", "location": "T", "page": "p")";
  // The row with main and shop repeats banner id 1 in two placements of one game, which is refused
  // because ids are unique within a game and not just within a placement. A type of 1.0 is refused
  // although the integer 1 is accepted elsewhere: only whole numbers are taken as text. The type
  // also limits the position, so type 1 is accepted at T or B in the tests below but refused at C.
  // A page is a bare name without slashes or dots; sale-landscape and tip_2 pass below.
  const std::string cases[] = {
      R"({"bannerPlacements": {}})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": ["main"]})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [{"code": "main"}]})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [{"gameKey": "10001"}]})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [{"gameKey": "10001", "code": ""}]})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [{"gameKey": "10001", "code": ["main"]}]})",
      R"({"games": [{"gameKey": "10001"}],
          "bannerPlacements": [{"gameKey": "10001", "code": "main", "list": []}]})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [{"gameKey": "20002", "code": "main"}]})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [
          {"gameKey": "10001", "code": "main"}, {"gameKey": "10001", "code": "main"}]})",
      R"({"games": [{"gameKey": "10001"}], "bannerPlacements": [
          {"gameKey": "10001", "code": "main", "banners": [{)" + good + R"(}]},
          {"gameKey": "10001", "code": "shop", "banners": [{)" + good + R"(}]}]})",
      seedWithBanners("{}"),
      seedWithBanners("[\"1\"]"),
      seedWithBanners("[{" + good + "}, {" + good + "}]"),
      seedWithBanners(R"([{"type": "1", "direction": "V", "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "direction": "V", "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": "V", "location": "T"}])"),
      seedWithBanners(R"([{"id": "", "type": "1", "direction": "V", "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": {}, "type": "1", "direction": "V", "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": ["1"], "direction": "V", "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": 1.0, "direction": "V", "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": true, "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": "V", "location": null, "page": "p"}])"),
      seedWithBanners("[{" + good + R"(, "showSec": 1.5}])"),
      seedWithBanners("[{" + good + R"(, "showSec": "-1"}])"),
      seedWithBanners("[{" + good + R"(, "showSec": "soon"}])"),
      seedWithBanners("[{" + good + R"(, "oneday": "2"}])"),
      seedWithBanners("[{" + good + R"(, "oneday": true}])"),
      seedWithBanners("[{" + good + R"(, "linkType": ["0"]}])"),
      seedWithBanners("[{" + good + R"(, "linkUrl": {"url": "https://example.test/"}}])"),
      seedWithBanners("[{" + good + R"(, "showsec": "3"}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": "V", "location": "C", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "2", "direction": "H", "location": "T", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "3", "direction": "V", "location": "C", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "4", "direction": "X", "location": "F", "page": "p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": "V", "location": "T", "page": ""}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": "V", "location": "T", "page": "../p"}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": "V", "location": "T", "page": "a/b"}])"),
      seedWithBanners(R"([{"id": "1", "type": "1", "direction": "V", "location": "T", "page": "p.html"}])"),
  };
  for (const std::string& text : cases) {
    try {
      parseSeed(text, "/seeds/banners.json");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const SeedError& e) {
      EXPECT_THAT(e.what(), HasSubstr("/seeds/banners.json")) << text;
    }
  }
}

TEST(SandboxSeed, BannersTakeDefaultsAndNumbersAsText) {
  // Integers become their decimal text, as 7 becomes "7". The first banner leaves out showSec,
  // oneday, linkType and linkUrl, and the second sets them, so together they show the defaults and
  // the overrides.
  const Seed seed = parseSeed(R"({
      "games": [{"gameKey": "10001"}, {"gameKey": "20002"}],
      "bannerPlacements": [
        {"gameKey": "10001", "code": "main", "banners": [
          {"id": 7, "type": 4, "direction": "H", "location": "F", "page": "sale-landscape"},
          {"id": "8", "type": "1", "direction": "V", "location": "B", "showSec": 12, "oneday": "1",
           "page": "tip_2", "linkType": "7", "linkUrl": "game://anything"}]},
        {"gameKey": "20002", "code": "main", "banners": [
          {"id": 7, "type": 2, "direction": "V", "location": "C", "page": "p"}]},
        {"gameKey": "20002", "code": "empty", "banners": []}]})",
                              "test");
  ASSERT_EQ(seed.bannerPlacements.size(), 3u);
  // The values stand in the order id, type, direction, location, showSec, oneday, page, linkType,
  // linkUrl. Omitted showSec and oneday become "0", while the omitted link members become empty
  // strings.
  EXPECT_EQ(seed.bannerPlacements[0].banners,
            (std::vector<Banner>{{"7", "4", "H", "F", "0", "0", "sale-landscape", "", ""},
                                 {"8", "1", "V", "B", "12", "1", "tip_2", "7", "game://anything"}}));
  EXPECT_EQ(seed.bannerPlacements[1].banners.at(0).id, "7") << "ids are per game";
  // An empty list is valid and keeps its placement, which is why three placements are counted
  // above.
  EXPECT_TRUE(seed.bannerPlacements[2].banners.empty());
}

TEST(SandboxSeed, LoadingAgainUpdatesInsteadOfDuplicating) {
  SandboxStores stores(":memory:", systemSeconds);
  AccountStore& accounts = stores.accounts;
  DevIdentityStore& devIdentities = stores.devIdentities;
  PromotionStore& promotions = stores.promotions;
  const Seed seed = parseSeed(R"({
      "games": [{"gameKey": 10001, "name": "Sample Game"}],
      "facebookUsers": [{"id": 1000000001, "name": "Before"}],
      "oauthClients": [{"provider": "facebook", "clientId": "app"}],
      "bannerPlacements": [{"gameKey": "10001", "code": "main", "banners": [
        {"id": 1, "type": 1, "direction": "V", "location": "T", "page": "a"},
        {"id": 2, "type": 1, "direction": "H", "location": "T", "page": "b"}]}]})",
                              "test");
  applySeed(seed, accounts, devIdentities, promotions);
  // The changed seed keeps the user's id under a new name and loses the placement's last banner.
  // It is applied twice: the first time updates what is stored, and the second must leave the
  // result as it is.
  Seed changed = seed;
  changed.facebookUsers[0].name = "After";
  changed.bannerPlacements[0].banners.pop_back();
  applySeed(changed, accounts, devIdentities, promotions);
  applySeed(changed, accounts, devIdentities, promotions);

  EXPECT_TRUE(accounts.hasGame("10001"));
  const auto users = devIdentities.users("facebook");
  // A single user after three loads means that the later ones matched the existing user by id.
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].id, "1000000001");
  EXPECT_EQ(users[0].name, "After");
  EXPECT_TRUE(devIdentities.hasClient("facebook", "app"));
  // A client belongs to its provider: the id registered for facebook is unknown to google.
  EXPECT_FALSE(devIdentities.hasClient("google", "app"));
  // A placement is replaced whole: the dropped banner is gone, none is doubled.
  const Banner kept{"1", "1", "V", "T", "0", "0", "a", "", ""};
  EXPECT_EQ(promotions.banners("10001", "main"), std::vector<Banner>{kept});
  // This asks by game and id without a placement, so it would catch a banner that was only
  // detached from main.
  EXPECT_FALSE(promotions.hasBanner("10001", "2"));
}

TEST(SandboxDatabase, UsesWalAndKeepsDataInTheFile) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto directory = std::filesystem::temp_directory_path() /
                         ("tolvex-sandbox-db-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string path = (directory / "sandbox.db").string();
  std::string key;
  {
    Database db(path);
    EXPECT_EQ(db.read([](Transaction& tx) { return tx.firstText("PRAGMA journal_mode"); }),
              "wal");
    AccountStore accounts(db, systemSeconds);
    accounts.putGame("10001", "Sample Game");
    key = accounts.findOrCreateAccount("10001", {"1", "device-a", ""});
  }
  {
    Database db(path);
    AccountStore accounts(db, systemSeconds);
    EXPECT_EQ(accounts.accountOf("10001", {"1", "device-a", ""}), key);
  }
  std::filesystem::remove_all(directory);
  // SQLite creates a missing database file but not a missing directory, so the constructor has to
  // fail.
  EXPECT_THROW(Database((directory / "missing" / "x.db").string()), DatabaseError);
}

// A file of schema version 1 (before codes and tokens kept their scope) opens
// with its tokens intact, and serves sign-ins again.
// Writers of many threads at once are committed together, yet each keeps
// its own outcome: its result, or its exception with nothing of its work kept.
TEST(SandboxDatabase, WritersCommittedTogetherKeepTheirOwnOutcomes) {
  const tolvex::testing::TempDir directory("tolvex-sandbox-together");
  Database db((directory.path() / "together.db").string());
  db.write([](Transaction& tx) { tx.exec("CREATE TABLE written (n INTEGER PRIMARY KEY)"); });
  constexpr int kThreads = 16;
  constexpr int kWrites = 50;
  // The writer threads only count; the expectations are checked on the main thread once they have
  // been joined.
  std::atomic<int> wrongResults{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        // Gives each write its own number from 0 to 799, so the primary key cannot clash. Thread 3
        // at i = 4 writes 3 * 50 + 4 = 154, which is 22 * 7 and is therefore refused below.
        const int n = t * kWrites + i;
        try {
          const std::string echoed = db.write([&](Transaction& tx) {
            tx.exec("INSERT INTO written (n) VALUES (?1)", std::int64_t{n});
            // A nested write of the same work is part of it.
            db.write([&](Transaction& inner) { inner.exec("UPDATE written SET n = n WHERE n = ?1", std::int64_t{n}); });
            // Thrown after the insert and the nested update, so that there is work to undo. The
            // number in the text shows whether the exception came back to the thread that threw
            // it.
            if (n % 7 == 0) throw std::runtime_error("refused " + std::to_string(n));
            return std::to_string(n);
          });
          // A result handed to the wrong writer would carry another number.
          if (echoed != std::to_string(n)) ++wrongResults;
        } catch (const std::runtime_error& e) {
          if (e.what() != "refused " + std::to_string(n)) ++wrongResults;
          ++refused;
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(wrongResults, 0);
  int expectedRefused = 0;
  // 115 of the numbers are divisible by 7 (0, 7 and so on up to 798), so 800 - 115 = 685 rows must
  // remain.
  for (int n = 0; n < kThreads * kWrites; ++n) expectedRefused += n % 7 == 0 ? 1 : 0;
  EXPECT_EQ(refused, expectedRefused);
  db.read([&](Transaction& tx) {
    EXPECT_EQ(tx.firstText("SELECT count(*) FROM written"), std::to_string(kThreads * kWrites - expectedRefused));
    // The total alone could hide a refused row that was kept while a good one was lost, so the
    // refused numbers are looked for separately.
    EXPECT_EQ(tx.firstText("SELECT count(*) FROM written WHERE n % 7 = 0"), "0");
  });
}

// ReadFirst work runs once as a read when it writes nothing, and again as a
// write when it does; inside another transaction it is part of that one.
TEST(SandboxDatabase, ReadFirstWorkRunsAgainAsAWriteOnlyWhenItWrites) {
  Database db(":memory:");
  db.write([](Transaction& tx) { tx.exec("CREATE TABLE t (n INTEGER)"); });
  const auto count = [&] { return db.read([](Transaction& tx) { return tx.firstText("SELECT count(*) FROM t"); }); };
  int runs = 0;
  const auto work = [&](bool writes) {
    // Returns the run counter, so the result tells which run produced it. Work given to ReadFirst
    // must tolerate being called twice, including its effects outside the database: ++runs is not
    // undone between the runs.
    return [&, writes](Transaction&) {
      ++runs;
      if (writes) db.write([](Transaction& tx) { tx.exec("INSERT INTO t VALUES (1)"); });
      return runs;
    };
  };
  EXPECT_EQ(db.transact(Database::Access::ReadFirst, work(false)), 1);
  EXPECT_EQ(count(), "0");
  runs = 0;
  // The nested write makes the work start over, so runs reaches 2, yet only one row is added.
  EXPECT_EQ(db.transact(Database::Access::ReadFirst, work(true)), 2);
  EXPECT_EQ(count(), "1");
  runs = 0;
  // The surrounding transaction can already write, so a single run is enough.
  db.write([&](Transaction&) { EXPECT_EQ(db.transact(Database::Access::ReadFirst, work(true)), 1); });
  EXPECT_EQ(count(), "2");
  // Inside a read it stays a read, and a write in it is a mistake.
  EXPECT_THROW(db.read([&](Transaction&) { db.transact(Database::Access::ReadFirst, work(true)); }), std::logic_error);
  // What the write run throws is the outcome, and nothing of it is kept.
  EXPECT_THROW(db.transact(Database::Access::ReadFirst,
                           [&](Transaction& tx) {
                             db.write([](Transaction& inner) { inner.exec("INSERT INTO t VALUES (2)"); });
                             // Uses the outer handle once more after the nested write has ended,
                             // as both belong to one transaction.
                             tx.exec("SELECT 1");
                             throw std::runtime_error("refused");
                           }),
               std::runtime_error);
  // Still the two rows from before: the insert of the value 2 went away with the exception.
  EXPECT_EQ(count(), "2");
}

TEST(SandboxDatabase, UpgradesAVersionOneFile) {
  const auto directory = std::filesystem::temp_directory_path() /
                         ("tolvex-sandbox-upgrade-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string path = (directory / "sandbox.db").string();
  const std::string accessToken = "access-of-version-1";
  {
    // Opening creates a file with the current schema. Its two OAuth tables are then replaced by
    // their version 1 form, which has no scope column, and user_version is set back so that the
    // next opening finds an old file.
    Database db(path);
    db.write([&](Transaction& tx) {
      tx.exec("DROP TABLE oauth_codes");
      tx.exec("DROP TABLE oauth_tokens");
      tx.exec("CREATE TABLE oauth_codes (code_hash TEXT PRIMARY KEY, provider TEXT NOT NULL,"
              " client_id TEXT NOT NULL, redirect_uri TEXT NOT NULL, code_challenge TEXT NOT NULL,"
              " user_id TEXT NOT NULL, expires_at INTEGER NOT NULL)");
      tx.exec("CREATE TABLE oauth_tokens (token_hash TEXT PRIMARY KEY, grant_id TEXT NOT NULL,"
              " provider TEXT NOT NULL, kind TEXT NOT NULL, client_id TEXT NOT NULL,"
              " user_id TEXT NOT NULL, expires_at INTEGER)");
      tx.exec("INSERT INTO oauth_codes VALUES ('h', 'google', 'c', 'r', 'x', 'u', 1)");
      // The table holds the token's SHA-256 hash and not the token, so the lookup by the plain
      // token below works only if the same hash is stored here. An hour of validity keeps it live
      // for the rest of the test.
      tx.exec("INSERT INTO oauth_tokens VALUES (?1, 'g1', 'google', 'access', 'c', 'u', ?2)",
              sha256Hex(accessToken), systemSeconds() + 3600);
      tx.exec("PRAGMA user_version = 1");
    });
  }
  {
    // Opening the file is what upgrades it; no separate call is made.
    Database db(path);
    DevIdentityStore store(db, systemSeconds);
    store.putUser(kGoogleProvider, {"u", "User", "", ""});
    // If the token is not found, value_or supplies an empty user, so the failure shows as a
    // mismatch instead of an exception.
    EXPECT_EQ(store.userOfAccessToken(kGoogleProvider, accessToken).value_or(DevUser{}).id, "u");
    const auto grant = store.grantOfToken(kGoogleProvider, accessToken);
    ASSERT_TRUE(grant);
    // Version 1 kept no scope, so an old grant reads as having an empty one.
    EXPECT_EQ(grant->scope, "");
    // A new code that carries a scope through issuing and redeeming shows that oauth_codes was
    // upgraded too, not just the token table.
    const std::string code = store.issueCode(kGoogleProvider, {"c", "r", "x", "u", "openid"});
    const auto redeemed = store.redeemCode(kGoogleProvider, code);
    ASSERT_TRUE(redeemed);
    EXPECT_EQ(redeemed->binding.scope, "openid");
  }
  std::filesystem::remove_all(directory);
}

TEST(SandboxServer, StopBeforeRunMakesRunReturnAndFreesThePort) {
  std::ostringstream log;
  SandboxSetup setup;
  setup.server.log = &log;
  Sandbox sandbox(std::move(setup));
  SandboxServer& server = sandbox.server();
  // Port 0 lets the system choose a free port, and bind returns the one chosen.
  const int port = server.bind("127.0.0.1", 0);
  // A stop that races ahead of run(), as a signal right after start can.
  server.stop();
  // run has to notice the earlier stop. If it did not, the test would hang here instead of
  // failing.
  server.run();
  httplib::Client client("127.0.0.1", port);
  // The result is false only when no response came at all; an HTTP error status would still count
  // as true.
  EXPECT_FALSE(client.Get("/graph/me"));
}

TEST(SandboxServiceRequest, MembersAreReadAsTextLeniently) {
  const auto request = ServiceRequest::fromParsedBody(parseJsonBody(R"({
      "text": "abc", "number": 10001, "negative": -5, "real": 1.5, "yes": true, "no": false,
      "empty": "", "nothing": null, "object": {"a": 1}, "array": [1]})"));
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // Null and an absent member both read as no value, while an empty string stays an empty string.
  const Case cases[] = {{"text", "abc"},         {"number", "10001"}, {"negative", "-5"},
                        {"real", "1.5"},         {"yes", "1"},        {"no", "0"},
                        {"empty", ""},           {"nothing", std::nullopt},
                        {"absent", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(request.text(c.name), c.expected) << c.name;
  EXPECT_TRUE(request.flag("yes"));
  EXPECT_FALSE(request.flag("no"));

  // Turns the outcome of a read into a number: the code of the ServiceError, or 200 if none was
  // thrown.
  const auto codeOf = [&](auto&& read) {
    try {
      read();
    } catch (const ServiceError& e) {
      return e.code();
    }
    return 200;
  };
  EXPECT_EQ(codeOf([&] { request.text("object"); }), 400);
  EXPECT_EQ(codeOf([&] { request.text("array"); }), 400);
  // required is stricter than text: the empty string that text returns as it is gets refused here,
  // just like null.
  EXPECT_EQ(codeOf([&] { request.required("empty"); }), 400);
  EXPECT_EQ(codeOf([&] { request.required("nothing"); }), 400);
  // An array is valid JSON but has no named members, and a lone brace does not parse; both end in
  // the same 400.
  EXPECT_EQ(codeOf([&] { ServiceRequest::fromParsedBody(parseJsonBody("[]")); }), 400);
  EXPECT_EQ(codeOf([&] { ServiceRequest::fromParsedBody(parseJsonBody("{")); }), 400);
}

TEST(SandboxServiceRequest, DeepNestingIsRefusedNotParsed) {
  // Both texts are balanced and valid JSON, so depth alone decides: 30 levels pass and 40 do not.
  EXPECT_TRUE(parseJsonBody(std::string(30, '[') + std::string(30, ']')).has_value());
  EXPECT_FALSE(parseJsonBody(std::string(40, '[') + std::string(40, ']')).has_value());
  // The depth must also be limited inside an object's member. A million levels could exhaust the
  // stack if they were handled recursively.
  const std::string deepObject =
      "{\"a\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
  EXPECT_FALSE(parseJsonBody(deepObject).has_value());
}

TEST(SandboxRequestLog, KnowsWhichParametersAreSecret) {
  for (const char* name : {"pLinkToken", "pPushKey", "pReceipt", "access_token", "refresh_token",
                           "code", "code_verifier", "client_secret", "password", "pPassword",
                           "token", "id_token"}) {
    EXPECT_TRUE(isSecretName(name)) << name;
  }
  // These rule out plain substring matching: code is secret but code_challenge is not, and
  // pPushKey is secret but pUserKey is not.
  for (const char* name : {"pGameIdx", "pUserKey", "pDeviceId", "state", "client_id",
                           "code_challenge", "redirect_uri", "fields", "pCountry"}) {
    EXPECT_FALSE(isSecretName(name)) << name;
  }
}

TEST(SandboxRequestLog, MasksQueryFormAndJsonParameters) {
  const auto request = [](std::string target, std::string body, bool form) {
    HttpRequest made{"POST", std::move(target), "HTTP/1.1", {}, std::move(body), true};
    if (form) made.headers.emplace_back("content-type", "application/x-www-form-urlencoded");
    return made;
  };
  EXPECT_EQ(maskedParameters(request("/graph/me?fields=id&access_token=q-secret", "", false)),
            json({{"fields", "id"}, {"access_token", "***"}}));
  EXPECT_EQ(maskedParameters(request("/dev/google/token", "code=c-secret&client_id=app&code_verifier=v-secret", true)),
            json({{"code", "***"}, {"client_id", "app"}, {"code_verifier", "***"}}));
  // Not labelled as a form: not read as one.
  EXPECT_EQ(maskedParameters(request("/dev/google/token", "code=c-secret", false)), json::object());

  // A JSON body labelled as a form is still read as JSON, and one parsed already is read as it is.
  const std::string body = R"({"pUserKey": "U1", "pLinkToken": "t-secret", "pIDP": 3, "nested": {"pReceipt": "r"}})";
  // Harmless values keep their type, so pIDP stays the number 3. A nested object is replaced
  // whole, which keeps the receipt inside it out of the log.
  const json masked = {{"pUserKey", "U1"}, {"pLinkToken", "***"}, {"pIDP", 3}, {"nested", "<object>"}};
  // The bare question mark is an empty query and must add no parameter.
  EXPECT_EQ(maskedParameters(request("/v1/login.aspx?", body, true)), masked);
  json withQuery = masked;
  withQuery["a"] = "1";
  // The request's own body is empty here, so the body parameters can come only from the parsed
  // JSON passed beside it. The query parameter is added to them as text.
  EXPECT_EQ(maskedParameters(request("/v1/login.aspx?a=1", "", false), json::parse(body)), withQuery);

  const json shortened =
      maskedParameters(request("/v1/login.aspx", json{{"pDeviceId", std::string(500, 'd')}}.dump(), true));
  // Of the 500 characters the first 64 are kept, followed by three dots, so a long value cannot
  // flood the log.
  EXPECT_EQ(shortened["pDeviceId"], std::string(64, 'd') + "...");
}

}  // namespace
}  // namespace tolvex::sandbox
