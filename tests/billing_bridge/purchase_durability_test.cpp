// The game of purchase_durability.c killed at every point of a purchase, and
// at random ones many times over, then started again: every paid
// transaction ends verified by the real sandbox and told to the game as 0
// once. The one window where a kill may tell it twice is the game's own
// return from that message, before the SDK has recorded it as taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "fault_shim.h"
#include "game_settings.h"
#include "local_servers.h"
#include "sandbox_process.h"
#include "scratch_files.h"

namespace {

using nlohmann::json;
using tolvex::testing::ChildProcess;
using tolvex::testing::EnvironmentChanges;
using tolvex::testing::ForwardingProxy;
using tolvex::testing::ReceivedRequest;
using tolvex::testing::UniqueFd;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr const char* kReceiptKey = "durability-receipt-key";
constexpr const char* kApplication = "org.tolvex.durability";
constexpr const char* kCatalog = R"({"products": [
  {"identifier": "com.example.gems100", "price": "1200", "currency": "KRW", "title": "100 gems"}]})";
constexpr const char* kCheckPath = "/Pay/chkReceipt.aspx";

class PurchaseDurability : public ::testing::Test {
 protected:
  using Rule = std::function<ForwardingProxy::Action(const ReceivedRequest&)>;

  void SetUp() override {
    tolvex::testing::writeFile(catalog_, kCatalog);
    tolvex::testing::SandboxOptions options;
    options.extraArguments = {"--store-receipt-key", kReceiptKey, "--store-catalog", catalog_.string(),
                              "--store-application", kApplication};
    sandbox_ = std::make_unique<tolvex::testing::SandboxProcess>(options);
    std::string error;
    ASSERT_TRUE(sandbox_->start(&error)) << error;
    proxy_ = std::make_unique<ForwardingProxy>(sandbox_->baseURL(), [this](const ReceivedRequest& request) {
      Rule rule;
      {
        const std::lock_guard lock(mutex_);
        rule = checkRule_;
      }
      return request.path == kCheckPath && rule ? rule(request) : ForwardingProxy::Action::passOn();
    });
    lock_ = UniqueFd(::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock_);
  }

  void TearDown() override {
    proxy_.reset();
    if (sandbox_) sandbox_->stop();
  }

  // What the proxy does with the receipt checks from now on; none: passes them on.
  void checksGo(Rule rule) {
    const std::lock_guard lock(mutex_);
    checkRule_ = std::move(rule);
  }

  // A device of its own: its data folder, its settings, its ledger.
  struct Device {
    std::filesystem::path data;
    std::filesystem::path settings;
    std::filesystem::path ledger;
  };
  Device newDevice(const std::string& name) {
    Device device{dir_.path() / name, dir_.path() / (name + "-settings.json"), dir_.path() / (name + "-ledger")};
    const std::string base = proxy_->baseURL();
    auto settings = tolvex::testing::gameSettings(base, device.data, TOLVEX_RESOURCES_DIR);
    settings["appId"] = kApplication;
    settings["storeCatalog"] = catalog_.string();
    settings["storeReceiptKey"] = kReceiptKey;
    tolvex::testing::writeFile(device.settings, settings.dump(2));
    return device;
  }

  struct Game {
    ChildProcess process;
    UniqueFd out;
  };
  Game start(const Device& device, const std::string& mode, const EnvironmentChanges& environment = {}) {
    tolvex::testing::Pipe out = tolvex::testing::makePipe();
    Game game{ChildProcess::spawn({TOLVEX_PURCHASE_DURABILITY_BINARY, device.settings.string(), device.ledger.string(),
                                   lockFile_.string(), mode},
                                  out.writeEnd.get(), tolvex::testing::kInheritStream, environment),
              std::move(out.readEnd)};
    gamePid_ = game.process.pid();
    return game;
  }
  // Reads the game's lines until `line` (true) or its end (false).
  static bool waitForLine(Game& game, const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::string got; tolvex::testing::readLine(game.out.get(), got, deadline);) {
      if (got == line) return true;
    }
    return false;
  }
  // Kills the game, never between its ledger line and the SDK's record of it.
  void kill(Game& game) {
    ASSERT_EQ(::flock(lock_.get(), LOCK_EX), 0);
    ::kill(game.process.pid(), SIGKILL);
    game.process.waitFor(std::chrono::seconds(10));
    ::flock(lock_.get(), LOCK_UN);
  }
  // Kills the game from the proxy's thread, while a check of it is held.
  void killFromTheProxy() const { ::kill(gamePid_.load(), SIGKILL); }
  // The exit status once it ended; none when it was killed or never ended.
  static std::optional<int> finish(Game& game) {
    const auto status = game.process.waitFor(std::chrono::seconds(40));
    return status ? tolvex::testing::exitCodeOf(*status) : std::nullopt;
  }
  // Runs the game to its end, with nothing in its way.
  void settle(const Device& device) {
    checksGo({});
    Game game = start(device, "settle");
    ASSERT_EQ(finish(game), 0) << "the game could not settle its purchases";
  }

  static std::vector<std::string> ledger(const Device& device) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(device.ledger)) return lines;
    const std::string text = tolvex::testing::readFile(device.ledger);
    for (std::size_t at = 0, end = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  static std::size_t toldSucceeded(const Device& device) {
    const auto lines = ledger(device);
    return static_cast<std::size_t>(std::ranges::count(lines, "didFinishedBilling 0"));
  }
  // The store's queue file as it is now.
  static json queue(const Device& device) {
    const auto path = device.data / "store-transactions.json";
    return std::filesystem::exists(path) ? json::parse(tolvex::testing::readFile(path)) : json::object();
  }
  // Every transaction the store took money for, finished or not.
  static std::set<std::string> paid(const Device& device) {
    std::set<std::string> identifiers;
    const json file = queue(device);
    for (const auto& entry : file.value("purchases", json::array())) identifiers.insert(entry["transactionIdentifier"]);
    for (const auto& entry : file.value("transactions", json::array())) {
      if (entry["state"] == 1) identifiers.insert(entry["transactionIdentifier"].get<std::string>());
    }
    return identifiers;
  }
  // Paid transactions the store still holds: not finished, or not told.
  static std::size_t waiting(const Device& device) {
    std::size_t count = 0;
    for (const auto& entry : queue(device).value("transactions", json::array())) count += entry["state"] == 1 ? 1 : 0;
    return count;
  }
  // The transactions the sandbox answered 200 for, and how often it was asked.
  std::multiset<std::string> accepted() const {
    std::multiset<std::string> identifiers;
    for (const auto& exchange : proxy_->exchanges()) {
      const json answer = json::parse(exchange.answerBody, nullptr, false);
      if (exchange.path == kCheckPath && answer.is_object() && answer.value("code", 0) == 200) {
        identifiers.insert(answer.value("transactionId", ""));
      }
    }
    return identifiers;
  }

  // What every run must end in: each paid transaction finished, accepted by
  // the sandbox, and told as a success `told` times in all.
  void expectEveryPaymentVerifiedAndToldOnce(const Device& device, std::size_t extraTold = 0) {
    const auto payments = paid(device);
    EXPECT_EQ(waiting(device), 0U) << queue(device).dump(2);
    const auto verified = accepted();
    for (const auto& identifier : payments) EXPECT_GE(verified.count(identifier), 1U) << identifier;
    EXPECT_EQ(toldSucceeded(device), payments.size() + extraTold) << ::testing::PrintToString(ledger(device));
    EXPECT_THAT(queue(device).value("setAside", json::array()), IsEmpty());
  }

  tolvex::testing::TempDir dir_{"tolvex-durability"};
  std::filesystem::path catalog_ = dir_.path() / "catalog.json";
  std::filesystem::path lockFile_ = dir_.path() / "handler.lock";
  std::unique_ptr<tolvex::testing::SandboxProcess> sandbox_;
  std::unique_ptr<ForwardingProxy> proxy_;
  std::mutex mutex_;
  Rule checkRule_;
  UniqueFd lock_;
  std::atomic<pid_t> gamePid_{-1};
};

// The shim's way to end the game at a write of the store's queue: the first
// records the payment, the second the service's acceptance, the third the
// game's taking of the success.
EnvironmentChanges killAtQueueWrite(int nth, const char* when) {
  return tolvex::testing::withFaultShim(TOLVEX_FAULT_SHIM, {{"TOLVEX_FAULT_CALL", "rename"},
                                                            {"TOLVEX_FAULT_PATH", "store-transactions.json"},
                                                            {"TOLVEX_FAULT_NTH", std::to_string(nth)},
                                                            {"TOLVEX_FAULT_ACTION", when}});
}

TEST_F(PurchaseDurability, AKillAtAnyPointOfAPurchaseNeitherLosesItNorTellsItTwice) {
  enum class Kill { beforeTheService, afterTheServiceStoredIt, atAQueueWrite };
  struct Case {
    const char* name;
    Kill kill;
    int queueWrite = 0;
    const char* when = "";
    // How often the check reaches the sandbox, the next start's included.
    std::size_t checks = 2;
    // Told once more: the kill came as the game returned from the message.
    std::size_t extraTold = 0;
  };
  const std::vector<Case> cases{
      {"while the check is on its way", Kill::beforeTheService},
      {"after the service stored it, its answer lost", Kill::afterTheServiceStoredIt},
      {"after the payment, before the check", Kill::atAQueueWrite, 1, "kill-after", 1},
      {"after the answer, before its acceptance is recorded", Kill::atAQueueWrite, 2, "kill-before"},
      {"after the acceptance is recorded, before the event", Kill::atAQueueWrite, 2, "kill-after", 1},
      {"as the game returns from the event", Kill::atAQueueWrite, 3, "kill-before", 1, 1},
      {"after the game took the event", Kill::atAQueueWrite, 3, "kill-after", 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Device device = newDevice("device-" + std::to_string(++index));
    const std::size_t checksBefore = proxy_->countOf(kCheckPath);
    EnvironmentChanges environment;
    switch (c.kill) {
      case Kill::beforeTheService:
        checksGo([this](const ReceivedRequest&) {
          killFromTheProxy();
          return ForwardingProxy::Action::answer(tolvex::testing::ScriptedServer::Answer::droppedConnection());
        });
        break;
      case Kill::afterTheServiceStoredIt:
        checksGo([this](const ReceivedRequest&) {
          return ForwardingProxy::Action::passOnThenDrop().andThen([this] { killFromTheProxy(); });
        });
        break;
      case Kill::atAQueueWrite:
        environment = killAtQueueWrite(c.queueWrite, c.when);
        break;
    }
    Game game = start(device, "buy", environment);
    EXPECT_EQ(finish(game), std::nullopt) << "the game was to be killed";
    ASSERT_THAT(paid(device), SizeIs(1)) << "the payment was recorded before any kill";

    settle(device);
    expectEveryPaymentVerifiedAndToldOnce(device, c.extraTold);
    const std::size_t checks = proxy_->countOf(kCheckPath) - checksBefore;
    EXPECT_EQ(checks, c.checks);
    // Started once more: nothing is told again.
    settle(device);
    expectEveryPaymentVerifiedAndToldOnce(device, c.extraTold);
    EXPECT_EQ(proxy_->countOf(kCheckPath) - checksBefore, checks);
  }
}

// Kills at random moments of the purchase, the checks' answers held back a
// random while, many times over, then one run to the end. How long a
// purchase takes here is measured first, so that the kills fall within one.
TEST_F(PurchaseDurability, KillsAtRandomPointsEndInEveryPaymentVerifiedAndToldOnce) {
  constexpr int kRuns = 24;
  constexpr int kLongestHoldMs = 30;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto heldMs = std::make_shared<std::atomic<int>>(kLongestHoldMs);
  checksGo([heldMs](const ReceivedRequest&) {
    return ForwardingProxy::Action::passOn().andThen(
        [heldMs] { std::this_thread::sleep_for(std::chrono::milliseconds(heldMs->load())); });
  });
  const Device device = newDevice("device");
  Game whole = start(device, "buy");
  ASSERT_TRUE(waitForLine(whole, "signed-in"));
  const auto signedIn = std::chrono::steady_clock::now();
  ASSERT_EQ(finish(whole), 0);
  const auto purchaseMs = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signedIn).count());

  int killed = 0;
  for (int run = 0; run < kRuns; ++run) {
    heldMs->store(std::uniform_int_distribution<int>(0, kLongestHoldMs)(random));
    Game game = start(device, "buy");
    ASSERT_TRUE(waitForLine(game, "signed-in")) << "run " << run;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, purchaseMs)(random)));
    if (!game.process.waitFor(std::chrono::milliseconds(0))) {
      kill(game);
      ++killed;
    }
  }
  settle(device);
  std::printf("killed %d of %d runs within %d ms; %zu paid, checked %zu times\n", killed, kRuns, purchaseMs,
              paid(device).size(), proxy_->countOf(kCheckPath));
  EXPECT_GE(killed, kRuns / 3) << "most runs are cut off within the " << purchaseMs << " ms of a purchase";
  EXPECT_GE(paid(device).size(), 2U);
  expectEveryPaymentVerifiedAndToldOnce(device);
  const auto lines = ledger(device);
  EXPECT_EQ(std::ranges::count(lines, "didFinishedBilling -1"), 0) << "no check failed: each was only cut off";
}

}  // namespace
