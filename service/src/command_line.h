#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the SDK's settings point when none are given.
constexpr int kDefaultPort = 8640;

struct CommandLine {
  int port = kDefaultPort;
  std::string databasePath = "tolvex-sandbox.db";
  std::optional<std::string> seedPath;  // none: the built-in default seed
  std::string bindAddress = "127.0.0.1";
  bool recordRequests = false;
  // The sandbox store's receipt key and catalog file; the receipt check
  // refuses every receipt without both.
  std::string storeReceiptKey;
  std::optional<std::string> storeCatalogPath;
  // The application its receipts must name; none: any.
  std::optional<std::string> storeApplication;
  // What a push sender must show (POST /dev/push); none: nobody may send.
  std::string pushSenderKey;
  bool help = false;
  // Print the SDK settings file that points at this sandbox, and exit.
  bool printSettings = false;
};

// Accepts "--name value" and "--name=value"; throws UsageError, also for
// --record-requests on an address that is not loopback.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);
std::string usageText();

// 127.0.0.0/8, ::1 (also written as ::ffff:127.x.y.z) or "localhost".
bool isLoopbackAddress(const std::string& address);

// What to print at start about the bind address; empty for loopback.
std::string bindWarning(const std::string& address);

// "http://ADDR:PORT", bracketing IPv6 addresses.
std::string listeningUrl(const std::string& address, int port);

// The SDK's settings file (JSON) that points a game at the sandbox these
// options start: its endpoints, and its store's catalog and key when given.
std::string sdkSettingsText(const CommandLine& options);

// What to say when the port cannot be listened on.
std::string bindFailureText(const CommandLine& options, const std::string& failure);

}  // namespace tolvex::sandbox
