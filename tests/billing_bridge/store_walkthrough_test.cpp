// Runs the C store walk-through against a real sandbox that checks the
// sandbox store's receipts: purchases that end in each code, then a payment
// the process did not live to finish, checked at the next start, and its
// receipt replayed from another device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "fault_shim.h"
#include "game_settings.h"
#include "local_servers.h"
#include "sandbox_process.h"
#include "scratch_files.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using tolvex::testing::ForwardingProxy;
using tolvex::testing::SandboxProcess;

// Given both to the sandbox on its command line and to the SDK through the settings file. The two
// have to agree, or the sandbox could not accept the receipts the store signs.
constexpr const char* kReceiptKey = "walkthrough-receipt-key";
constexpr const char* kCatalog = R"({"products": [
  {"identifier": "com.example.gems100", "price": "1200", "currency": "KRW", "title": "100 gems"},
  {"identifier": "com.example.pass", "price": "0.99", "currency": "USD", "title": "Season pass"}]})";

constexpr const char* kApplication = "org.tolvex.walkthrough";

class StoreWalkthrough : public ::testing::Test {
 protected:
  using Rule = std::function<ForwardingProxy::Action(const tolvex::testing::ReceivedRequest&)>;

  void SetUp() override {
    tolvex::testing::writeFile(catalog_, kCatalog);
    tolvex::testing::SandboxOptions options;
    options.extraArguments = {"--store-receipt-key", kReceiptKey, "--store-catalog", catalog_.string(),
                              "--store-application", kApplication};
    sandbox_ = std::make_unique<SandboxProcess>(options);
    std::string error;
    ASSERT_TRUE(sandbox_->start(&error)) << error;
    // The service the game reaches: the sandbox, with receipt checks as a test wants them.
    proxy_ = std::make_unique<ForwardingProxy>(sandbox_->baseURL(), [this](const tolvex::testing::ReceivedRequest& r) {
      Rule rule;
      {
        const std::lock_guard lock(mutex_);
        rule = checkRule_;
      }
      return r.path == "/Pay/chkReceipt.aspx" && rule ? rule(r) : ForwardingProxy::Action::passOn();
    });
  }
  void TearDown() override { proxy_.reset(); }

  // What the proxy does with the receipt checks from now on; none: passes them on.
  void checksGo(Rule rule) {
    const std::lock_guard lock(mutex_);
    checkRule_ = std::move(rule);
  }

  // A settings file for a device whose files are in `data`.
  std::filesystem::path settingsFor(const std::filesystem::path& data) {
    const std::string base = proxy_->baseURL();
    auto settings = tolvex::testing::gameSettings(base, data, TOLVEX_RESOURCES_DIR);
    settings["appId"] = kApplication;
    settings["storeCatalog"] = catalog_.string();
    settings["storeReceiptKey"] = kReceiptKey;
    const auto path = dir_.path() / (data.filename().string() + "-settings.json");
    tolvex::testing::writeFile(path, settings.dump(2));
    return path;
  }

  tolvex::testing::ProcessResult walk(const std::filesystem::path& data, std::vector<std::string> arguments,
                                      const tolvex::testing::EnvironmentChanges& environment = {}) {
    auto command = tolvex::testing::cProgramCommand(TOLVEX_STORE_WALKTHROUGH_BINARY);
    command.push_back(settingsFor(data).string());
    arguments.insert(arguments.begin(), command.begin(), command.end());
    return tolvex::testing::runProcess(arguments, std::chrono::seconds(60), environment);
  }

  std::vector<nlohmann::json> bodies(const std::string& path) const { return sandbox_->receivedBodies(path); }

  // What the log must never show: the receipts and the link tokens the service was sent.
  void expectOutputHidesCredentials(const std::string& output) const {
    // The secrets are taken from the bodies the sandbox has stored, so call this before
    // clearReceivedRequests(); afterwards there is nothing left to look for and it passes without
    // checking.
    for (const auto& path : {"/Pay/chkReceipt.aspx", "/Pay/logIAPCancel.aspx"}) {
      for (const auto& body : bodies(path)) {
        for (const char* member : {"pReceipt", "pLinkToken"}) {
          const std::string secret = body.value(member, "");
          // A body without the member yields an empty string, which is a substring of any output
          // and would fail the expectation for no reason.
          if (!secret.empty()) {
            EXPECT_THAT(output, Not(HasSubstr(secret))) << member;
          }
        }
      }
    }
  }

  tolvex::testing::TempDir dir_{"tolvex-store-walk"};
  std::filesystem::path catalog_ = dir_.path() / "catalog.json";
  std::filesystem::path device_ = dir_.path() / "device";
  std::unique_ptr<SandboxProcess> sandbox_;
  std::unique_ptr<ForwardingProxy> proxy_;
  std::mutex mutex_;
  Rule checkRule_;
};

TEST_F(StoreWalkthrough, APurchaseSucceedsOnlyOnceTheSandboxAcceptedItsReceiptAndACancelIsReported) {
  const auto bought = walk(device_, {"buy"});
  ASSERT_EQ(bought.exitCode, 0) << bought.out << bought.err;
  const auto checks = bodies("/Pay/chkReceipt.aspx");
  ASSERT_THAT(checks, SizeIs(1));
  EXPECT_EQ(checks[0]["pProductId"], "com.example.gems100");
  EXPECT_EQ(checks[0]["pAmount"], "1200.00");
  EXPECT_EQ(checks[0]["pCurrency"], "KRW");
  EXPECT_THAT(bodies("/Pay/logIAPCancel.aspx"), IsEmpty());
  expectOutputHidesCredentials(bought.out);

  const auto cancelled = walk(device_, {"cancel"});
  ASSERT_EQ(cancelled.exitCode, 0) << cancelled.out << cancelled.err;
  const auto logs = bodies("/Pay/logIAPCancel.aspx");
  ASSERT_THAT(logs, SizeIs(1));
  EXPECT_EQ(logs[0]["pResponse"], "2");
  EXPECT_EQ(logs[0]["pProductId"], "com.example.pass");
  // Still the one check of the "buy" run: the cancelled payment added a log and no check.
  EXPECT_THAT(bodies("/Pay/chkReceipt.aspx"), SizeIs(1));
  expectOutputHidesCredentials(cancelled.out);

  // Empties the counts of the first two runs, so the absences below speak for the "unknown" run
  // alone.
  sandbox_->clearReceivedRequests();
  const auto unknown = walk(device_, {"unknown"});
  ASSERT_EQ(unknown.exitCode, 0) << unknown.out << unknown.err;
  EXPECT_THAT(unknown.out, HasSubstr("[productsRequest] invalid ProductID."));
  EXPECT_THAT(bodies("/Pay/chkReceipt.aspx"), IsEmpty());
  EXPECT_THAT(bodies("/Pay/logIAPCancel.aspx"), IsEmpty());
}

// The store error a test asks for through the C function reaches the purchase
// log as the store gave it, a missing description as no reason at all.
TEST_F(StoreWalkthrough, APaymentTheStoreFailsIsReportedWithItsErrorAndEndsInMinusOne) {
  struct Case {
    std::vector<std::string> arguments;
    const char* response;
    const char* reason;  // null: no "pReason"
  };
  // The second case leaves the description out: with only "decline" and "5" after the settings,
  // argc is 4, the program passes NULL on, and the log must have no "pReason".
  for (const Case& c : {Case{{"decline", "3", "The card was declined."}, "3", "The card was declined."},
                        Case{{"decline", "5"}, "5", nullptr}}) {
    SCOPED_TRACE(c.response);
    sandbox_->clearReceivedRequests();
    // Exit code 0 already covers the game's side, as the "decline" story waits for -1 whatever the
    // store's code was. The checks below cover what the service was told.
    const auto declined = walk(device_, c.arguments);
    ASSERT_EQ(declined.exitCode, 0) << declined.out << declined.err;
    const auto logs = bodies("/Pay/logIAPCancel.aspx");
    ASSERT_THAT(logs, SizeIs(1));
    EXPECT_EQ(logs[0]["pResponse"], c.response);
    EXPECT_EQ(logs[0]["pProductId"], "com.example.gems100");
    if (c.reason) {
      EXPECT_EQ(logs[0]["pReason"], c.reason);
    } else {
      EXPECT_FALSE(logs[0].contains("pReason")) << logs[0];
    }
    EXPECT_THAT(bodies("/Pay/chkReceipt.aspx"), IsEmpty());
    EXPECT_THAT(declined.out, HasSubstr("[failedTransaction] transaction : " + std::string(c.response)));
    expectOutputHidesCredentials(declined.out);
  }
}

TEST_F(StoreWalkthrough, APaymentInterruptedBeforeItsFinishIsCheckedAtTheNextStartAndCannotBeReplayed) {
  // This story leaves through _Exit(0) right after the press, so the exit code proves only that
  // the button was pressed. That the payment was stored shows in the queue file below.
  const auto interrupted = walk(device_, {"interrupt"});
  ASSERT_EQ(interrupted.exitCode, 0) << interrupted.out << interrupted.err;
  EXPECT_THAT(bodies("/Pay/chkReceipt.aspx"), IsEmpty());
  // What someone copying the application's files would take along.
  const auto queueFile = device_ / "store-transactions.json";
  // Has to be read before the "resume" run, which finishes the payment and leaves no unfinished
  // entry to copy.
  const std::string unfinished = tolvex::testing::readFile(queueFile);
  ASSERT_THAT(unfinished, HasSubstr("\"state\": 1"));

  const auto resumed = walk(device_, {"resume", "0"});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  const auto checks = bodies("/Pay/chkReceipt.aspx");
  ASSERT_THAT(checks, SizeIs(1));
  EXPECT_EQ(checks[0]["pProductId"], "com.example.gems100");
  expectOutputHidesCredentials(resumed.out);

  const auto otherDevice = dir_.path() / "other-device";
  // Only the store's queue is copied and nothing of the first device's sign-in, so this device
  // signs in as a guest account of its own.
  tolvex::testing::writeFile(otherDevice / "store-transactions.json", unfinished);
  // Exit code 0 here means that the replay was refused, since -1 is the code this run is told to
  // wait for.
  const auto replayed = walk(otherDevice, {"resume", "-1"});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.out << replayed.err;
  const auto all = bodies("/Pay/chkReceipt.aspx");
  ASSERT_THAT(all, SizeIs(2));
  // The bodies were not cleared in between, so index 0 is the first device's check and index 1 the
  // replay: the same receipt sent for a different user key.
  EXPECT_EQ(all[1]["pReceipt"], all[0]["pReceipt"]);
  EXPECT_NE(all[1]["pUserKey"], all[0]["pUserKey"]);
  EXPECT_THAT(replayed.out, HasSubstr("redeemed by another account"));
}

// The check fails as a service can (unavailable, its answer lost after it
// stored the purchase, the player's sign-in expired), then passes: the game
// hears -1 for the failed attempt and 0 once the check passes, at the next
// sign-in or at the next start, and the purchase is finished.
TEST_F(StoreWalkthrough, ACheckThatFailsIsCheckedAgainUntilItPassesAndThePurchaseIsKeptMeanwhile) {
  struct Failure {
    const char* name;
    // What the first check meets.
    std::function<ForwardingProxy::Action(const tolvex::testing::ReceivedRequest&)> first;
    // Checks the sandbox sees in all.
    std::size_t reachingTheSandbox;
  };
  const std::string sandboxURL = sandbox_->baseURL();
  const std::vector<Failure> failures{
      {"unavailable",
       [](const auto&) {
         return ForwardingProxy::Action::answer({503, R"({"code": 503, "message": "busy"})"});
       },
       1},
      {"its answer lost after the sandbox stored it", [](const auto&) { return ForwardingProxy::Action::passOnThenDrop(); },
       2},
      {"an expired sign-in",
       [sandboxURL](const tolvex::testing::ReceivedRequest& request) {
         // The player's game token is revoked at the sandbox first: its real 401.
         const auto body = nlohmann::json::parse(request.body, nullptr, false);
         httplib::Client client(sandboxURL);
         const nlohmann::json logout{{"pGameIdx", body.value("pGameIdx", "")},
                                     {"pUserKey", body.value("pUserKey", "")},
                                     {"pLinkToken", body.value("pLinkToken", "")}};
         client.Post("/v1/logout.aspx?", logout.dump(), "application/json");
         return ForwardingProxy::Action::passOn();
       },
       2},
  };
  int device = 0;
  for (const Failure& failure : failures) {
    for (const bool atTheNextStart : {false, true}) {
      SCOPED_TRACE(std::string(failure.name) + (atTheNextStart ? ", checked at the next start" : ", at the next sign-in"));
      const auto data = dir_.path() / ("retry-" + std::to_string(++device));
      sandbox_->clearReceivedRequests();
      const auto firstCheck = std::make_shared<std::atomic<bool>>(true);
      checksGo([firstCheck, rule = failure.first](const tolvex::testing::ReceivedRequest& request) {
        return firstCheck->exchange(false) ? rule(request) : ForwardingProxy::Action::passOn();
      });
      if (atTheNextStart) {
        const auto failed = walk(data, {"fail"});
        ASSERT_EQ(failed.exitCode, 0) << failed.out << failed.err;
        const auto resumed = walk(data, {"resume", "0"});
        ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
        expectOutputHidesCredentials(resumed.out);
      } else {
        const auto retried = walk(data, {"retry"});
        ASSERT_EQ(retried.exitCode, 0) << retried.out << retried.err;
        EXPECT_THAT(retried.out, HasSubstr("[TolvexBilling] receipt check undecided : sbx-"));
        expectOutputHidesCredentials(retried.out);
      }
      const auto checks = bodies("/Pay/chkReceipt.aspx");
      ASSERT_THAT(checks, SizeIs(failure.reachingTheSandbox));
      EXPECT_EQ(checks.front()["pReceipt"], checks.back()["pReceipt"]) << "the same purchase checked again";
      const auto queue = nlohmann::json::parse(tolvex::testing::readFile(data / "store-transactions.json"));
      EXPECT_THAT(queue["transactions"], IsEmpty());
      EXPECT_THAT(queue["purchases"], SizeIs(1));
    }
  }
}

// The queue file written but its folder not synced: the payment is recorded,
// and reported as what it is. Every sync of the data folder fails.
TEST_F(StoreWalkthrough, APaymentWhoseFolderCouldNotBeSyncedIsTakenAndChecked) {
  std::filesystem::create_directories(device_);
  const auto faults = tolvex::testing::withFaultShim(
      TOLVEX_FAULT_SHIM,
      {{"TOLVEX_FAULT_CALL", "fsync"}, {"TOLVEX_FAULT_PATH", device_.string() + "$"}, {"TOLVEX_FAULT_TIMES", "0"}});
  const auto bought = walk(device_, {"buy"}, faults);
  ASSERT_EQ(bought.exitCode, 0) << bought.out << bought.err;
  EXPECT_THAT(bought.out, HasSubstr("was written but its folder could not be synced"));
  EXPECT_THAT(bodies("/Pay/chkReceipt.aspx"), SizeIs(1));
  const auto queue = nlohmann::json::parse(tolvex::testing::readFile(device_ / "store-transactions.json"));
  EXPECT_THAT(queue["transactions"], IsEmpty());
  EXPECT_THAT(queue["purchases"], SizeIs(1));
}

}  // namespace
