// The real binary under load, killed or stopped, then its database checked.
#include "account_store.h"
#include "database.h"
#include "sandbox_process.h"

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tolvex::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The binary on a free loopback port over a database file that outlives it.
SandboxProcess sandboxOver(const std::string& databasePath) {
  SandboxOptions options;
  options.recordRequests = false;
  options.databasePath = databasePath;
  return SandboxProcess(options);
}

struct AnsweredLogin {
  std::string deviceId;
  std::string userKey;
  std::string token;
};

// Clients logging in new guests until the server goes away; keeps every answer.
class GuestLoad {
 public:
  GuestLoad(int port, const std::string& tag, int clients) {
    for (int c = 0; c < clients; ++c) {
      threads_.emplace_back([this, port, tag, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (int i = 0;; ++i) {
          const std::string device = fmt::format("{}-{}-{}", tag, c, i);
          const nlohmann::json body = {{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", device}};
          const auto result = client.Post("/v1/login.aspx?", body.dump(), "");
          if (!result) return;
          const auto answer = nlohmann::json::parse(result->body, nullptr, false);
          if (!answer.is_object() || answer.value("code", 0) != 200) continue;
          std::lock_guard lock(mutex_);
          answered_.push_back({device, answer["userkey"], answer["linktoken"]});
        }
      });
    }
  }
  ~GuestLoad() { join(); }

  std::size_t answered() {
    std::lock_guard lock(mutex_);
    return answered_.size();
  }
  void waitForAnswers(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (answered() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
  }
  std::vector<AnsweredLogin> join() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    return answered_;
  }

 private:
  std::mutex mutex_;
  std::vector<AnsweredLogin> answered_;
  std::vector<std::thread> threads_;
};

// The file is sound, every answered login is stored whole with its token
// still live, and no login is stored in part (an account without its device).
void expectIntactWith(const std::string& databasePath, const std::vector<AnsweredLogin>& logins) {
  sandbox::Database db(databasePath);
  sandbox::AccountStore accounts(db, sandbox::systemSeconds);
  db.read([&](sandbox::Transaction& tx) {
    EXPECT_EQ(tx.firstText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(tx.firstText("PRAGMA foreign_key_check"), std::nullopt);
    EXPECT_EQ(tx.firstText("SELECT count(*) FROM accounts a WHERE NOT EXISTS"
                           " (SELECT 1 FROM devices d WHERE d.account_key = a.account_key)"),
              "0");
    std::size_t missing = 0;
    for (const AnsweredLogin& login : logins) {
      const bool stored =
          tx.firstText("SELECT account_key FROM identities WHERE game_key = '10001' AND idp = '1'"
                       " AND subject = ?1",
                       login.deviceId) == login.userKey &&
          tx.firstText("SELECT 1 FROM devices WHERE account_key = ?1 AND device_id = ?2",
                       login.userKey, login.deviceId) &&
          accounts.isLiveToken("10001", login.userKey, login.token);
      if (!stored) ++missing;
    }
    EXPECT_EQ(missing, 0u) << "of " << logins.size() << " answered logins";
  });
}

TEST(SandboxDurability, KilledUnderLoadItLosesNoAnsweredLoginAndLeavesNoPartOfOne) {
  const TempDir directory("tolvex-sandbox-durability");
  const std::string databasePath = (directory.path() / "killed.db").string();
  std::vector<AnsweredLogin> answered;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    SandboxProcess sandbox = sandboxOver(databasePath);
    std::string error;
    ASSERT_TRUE(sandbox.start(&error)) << error;
    GuestLoad load(sandbox.port(), fmt::format("kill{}", round), 8);
    load.waitForAnswers(200);
    ASSERT_TRUE(sandbox.endWith(SIGKILL));
    const auto logins = load.join();
    EXPECT_GE(logins.size(), 200u);
    answered.insert(answered.end(), logins.begin(), logins.end());
  }
  expectIntactWith(databasePath, answered);
}

TEST(SandboxDurability, StoppedUnderLoadItLosesNothing) {
  const TempDir directory("tolvex-sandbox-durability");
  const std::string databasePath = (directory.path() / "stopped.db").string();
  SandboxProcess sandbox = sandboxOver(databasePath);
  std::string error;
  ASSERT_TRUE(sandbox.start(&error)) << error;
  GuestLoad load(sandbox.port(), "stop", 8);
  load.waitForAnswers(300);
  ASSERT_TRUE(sandbox.endWith(SIGTERM));
  EXPECT_EQ(sandbox.exitCode(), 0);
  const auto logins = load.join();
  EXPECT_GE(logins.size(), 300u);
  expectIntactWith(databasePath, logins);
}

// 192.0.2.1 is a documentation address no machine has, so the binary never
// listens beyond loopback here: it warns, or refuses, before it tries.
TEST(SandboxBindAddress, RecordingRequestsRefusesAnAddressBeyondLoopback) {
  const TempDir directory("tolvex-sandbox-durability");
  const ProcessResult result =
      runProcess({sandboxBinaryPath(), "--bind", "192.0.2.1", "--port", "0", "--record-requests",
                  "--db", (directory.path() / "r.db").string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_THAT(result.err, HasSubstr("--record-requests"));
  EXPECT_THAT(result.err, HasSubstr("loopback"));
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "r.db"));
}

TEST(SandboxBindAddress, AnAddressBeyondLoopbackIsWarnedAbout) {
  const TempDir directory("tolvex-sandbox-durability");
  const ProcessResult result = runProcess({sandboxBinaryPath(), "--bind", "192.0.2.1", "--port",
                                           "0", "--db", (directory.path() / "w.db").string()});
  EXPECT_THAT(result.err, HasSubstr("warning: listening on 192.0.2.1, which is not loopback"));
  // No such address here, so it cannot listen.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot listen on 192.0.2.1"));
}

}  // namespace
}  // namespace tolvex::testing
