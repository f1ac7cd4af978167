#pragma once

#include "child_process.h"
#include "scratch_files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::testing {

// Path of the built tolvex-sandbox binary and of the seed it ships with.
std::string sandboxBinaryPath();
std::string defaultSeedPath();

struct SandboxOptions {
  std::string binary;    // default: the tolvex-sandbox built with the tests
  std::string seedPath;  // default: the shipped default seed
  bool recordRequests = true;
  // Default: a fresh database in a temporary directory, removed by stop().
  // Set it to keep the data across a restart.
  std::string databasePath;
  // Given to the binary after the options above ("--store-catalog", FILE...).
  std::vector<std::string> extraArguments;
  // --push-sender-key; empty: the sandbox takes no push.
  std::string pushSenderKey = "test-push-sender";
};

// Runs the real tolvex-sandbox on a free loopback port, as another process:
// for the SDK's flows against the program that ships, and for what only a
// process shows (being killed, its command line). Inside a test's own process
// the same wiring is sandbox::Sandbox.
class SandboxProcess {
 public:
  using Options = SandboxOptions;

  explicit SandboxProcess(Options options = {});
  SandboxProcess(const SandboxProcess&) = delete;
  SandboxProcess& operator=(const SandboxProcess&) = delete;
  ~SandboxProcess();  // stops

  // Starts the binary and waits (10 s at most) for its listening line.
  bool start(std::string* error);
  // SIGTERM, and SIGKILL if it has not ended within 5 s. Safe to call twice.
  void stop();
  // Sends the signal (SIGKILL mid-write, say) and waits 10 s at most for the
  // end; true when it ended, exitCode() then says how.
  bool endWith(int signal);

  int port() const { return port_; }
  std::string baseURL() const;  // "http://127.0.0.1:PORT"

  // POST /dev/push with the sender key it was started with: the answer's status, 0 for none.
  int sendPush(const nlohmann::json& body) const;

  // GET /_sandbox/requests (needs recordRequests); throws std::runtime_error.
  nlohmann::json receivedRequests() const;
  // The bodies received on that path, oldest first; member order is not significant.
  std::vector<nlohmann::json> receivedBodies(const std::string& path) const;
  void clearReceivedRequests();

  // Completes a development provider's sign-in ("facebook" or "google") as if
  // the person pressed "Continue as" for `userId` on the page at
  // `authorizeURL`; returns the redirect Location. Throws std::runtime_error.
  std::string approveAuthorization(const std::string& provider, const std::string& authorizeURL,
                                   const std::string& userId) const;
  // A development Facebook access token of a seeded user, got as a browser
  // and an app would: approved, then the code exchanged. Empty on failure.
  std::string facebookAccessToken(const std::string& userId) const;

  // What the sandbox wrote to stderr (one line per request); complete once stopped.
  std::string log() const;
  // Exit code of the last stop(); nullopt if it was killed or never ran.
  std::optional<int> exitCode() const { return exitCode_; }

 private:
  // Closes its output and keeps the final log, once the process has ended.
  void release();

  Options options_;
  std::optional<TempDir> directory_;
  ChildProcess child_;
  UniqueFd stdout_;
  int port_ = 0;
  std::string finalLog_;
  std::optional<int> exitCode_;
};

}  // namespace tolvex::testing
