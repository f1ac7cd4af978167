/*
 * Turns the program's arguments into a CommandLine and derives texts from it: the help, the bind
 * warning, the listening URL, the SDK settings and the advice when a port fails. Parsing walks the
 * arguments once and checks combinations afterwards, so options may come in any order; bad input
 * ends in a UsageError. isLoopbackAddress decides both whether requests may be recorded and
 * whether a warning is due. listeningUrl also builds the base that the endpoints in the SDK
 * settings start from.
 */
#include "command_line.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace tolvex::sandbox {
namespace {

// The whole text has to be a number in range. "80x" fails because parsing stops before the end,
// "70000" fails the range check, and a number too big for an int comes back as an error from
// from_chars.
int parsePort(std::string_view text) {
  int port = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 0 ||
      port > 65535) {
    throw UsageError(fmt::format("--port needs a number from 0 to 65535, not \"{}\"", text));
  }
  return port;
}

}  // namespace

// Expects the arguments without the program name, which would be refused as an unknown option.
// When an option is repeated, the last value wins.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view name = arguments[i];
    std::optional<std::string_view> inlineValue;
    // Splits at the first '=', so "--db=a=b.db" gives the name "--db" and the value "a=b.db". A
    // single dash is not split: "-h=1" is an unknown option.
    if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // Gives the inline value or else takes the next argument, moving i past it, so a branch must
    // call it just once. The next argument is taken whatever it looks like: "--db --help" names a
    // database "--help". An inline value may be empty, as in "--db=".
    const auto value = [&]() -> std::string_view {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) throw UsageError(fmt::format("{} needs a value", name));
      return arguments[++i];
    };
    // Catches "--help=yes" only. In "--help yes" the second word is read in the next round and
    // refused there as an unknown option.
    const auto noValue = [&] {
      if (inlineValue) throw UsageError(fmt::format("{} takes no value", name));
    };

    if (name == "--port") {
      options.port = parsePort(value());
    } else if (name == "--db") {
      options.databasePath = value();
    } else if (name == "--seed") {
      options.seedPath = value();
    } else if (name == "--bind") {
      options.bindAddress = value();
    } else if (name == "--store-receipt-key") {
      options.storeReceiptKey = value();
      // In CommandLine an empty key stands for none given, so an empty one on the command line is
      // refused instead of being taken as absent.
      if (options.storeReceiptKey.empty()) throw UsageError("--store-receipt-key needs a key");
    } else if (name == "--push-sender-key") {
      options.pushSenderKey = value();
      if (options.pushSenderKey.empty()) throw UsageError("--push-sender-key needs a key");
    } else if (name == "--store-catalog") {
      options.storeCatalogPath = value();
    } else if (name == "--store-application") {
      options.storeApplication = value();
      if (options.storeApplication->empty()) throw UsageError("--store-application needs an application id");
    } else if (name == "--record-requests") {
      noValue();
      options.recordRequests = true;
    } else if (name == "--print-settings") {
      noValue();
      options.printSettings = true;
    } else if (name == "--help" || name == "-h") {
      noValue();
      options.help = true;
    } else {
      throw UsageError(fmt::format("unknown option \"{}\"", name));
    }
  }
  // From here on the checks see the final values. Within the loop they would depend on the order
  // of the options, and would judge a --bind that a later one replaces.
  if (options.databasePath.empty()) throw UsageError("--db needs a file name");
  // The settings hold full URLs, and with port 0 the real port is known only once the service
  // listens.
  if (options.printSettings && options.port == 0) {
    throw UsageError("--print-settings needs the port the sandbox will listen on, not --port 0");
  }
  if (options.bindAddress.empty()) throw UsageError("--bind needs an address");
  // The default address is loopback, so recording without --bind is accepted.
  if (options.recordRequests && !isLoopbackAddress(options.bindAddress)) {
    throw UsageError(fmt::format(
        "--record-requests serves every request it received, tokens included, to anyone who "
        "asks, so it needs a loopback --bind address, not \"{}\"",
        options.bindAddress));
  }
  return options;
}

// The defaults are written out here as plain text, so a change to kDefaultPort or to the initial
// values in CommandLine has to be repeated in this help.
std::string usageText() {
  return R"(Usage: tolvex-sandbox [options]

Local platform service for the Tolvex SDK, its sample game and its tests.
Serves the account service and development sign-in providers over HTTP.

Options:
  --port N            TCP port to listen on (default: 8640, where the SDK's
                      default settings point); 0 picks a free port.
  --db FILE           SQLite database file, created if missing
                      (default: tolvex-sandbox.db in the working directory).
  --seed FILE         JSON file with games, test users and OAuth clients,
                      loaded at start (upsert, so loading again is harmless).
                      Default: the built-in copy of service/seed/default.json.
  --bind ADDR         Address to listen on (default: 127.0.0.1). Another than
                      loopback is warned about: logins trust the identity
                      they claim.
  --store-receipt-key KEY
                      The key the sandbox store signs its receipts with
                      (HMAC-SHA256; the SDK's storeReceiptKey setting).
  --store-catalog FILE
                      The sandbox store's products (the SDK's storeCatalog
                      setting): {"products": [{"identifier", "price" as a
                      decimal text, "currency" as ISO 4217, "title"}]}. A
                      receipt is accepted only with both, and only for a
                      product of the catalog (at the price it was paid).
  --store-application ID
                      The application the sandbox store's receipts must
                      name (the SDK's appId setting); without it, any.
  --push-sender-key KEY
                      The key a push sender shows on POST /dev/push, as
                      "Authorization: Bearer KEY". Without it nobody can send
                      a push (there is no built-in key).
  --record-requests   Development and testing only: keep every service request
                      in memory, served on GET /_sandbox/requests and emptied
                      by POST /_sandbox/requests/clear. Needs a loopback --bind.
  --print-settings    Print the SDK settings file that points a game at the
                      sandbox these options start, and exit. With the
                      defaults it only repeats the SDK's own defaults.
  --help, -h          Show this help and exit.

On start one line is printed: "tolvex-sandbox listening on http://ADDR:PORT".
Each request is logged to stderr with secret values masked.
SIGTERM or SIGINT stops the service. Exit status: 0 after a clean stop,
1 when the database or the port cannot be used (a port that is taken: try
--port 0), 2 for bad options, a bad seed
or a bad store catalog.
)";
}

// Reads the address as text and resolves nothing, so any host name but "localhost" counts as not
// loopback.
bool isLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string bindWarning(const std::string& address) {
  if (isLoopbackAddress(address)) return {};
  return fmt::format(
      "warning: listening on {}, which is not loopback: anyone who can reach it can sign in as "
      "any player, since a login is trusted with the identity it claims",
      address);
}

std::string listeningUrl(const std::string& address, int port) {
  const bool ipv6 = address.find(':') != std::string::npos;
  return ipv6 ? fmt::format("http://[{}]:{}", address, port)
              : fmt::format("http://{}:{}", address, port);
}

// Uses options.port as it stands, so it has to be the real port; parseCommandLine sees to that
// when --print-settings is given. The ordered JSON type keeps the keys in the order written here.
std::string sdkSettingsText(const CommandLine& options) {
  // A wildcard address is reached through loopback on this machine.
  const bool wildcard = options.bindAddress == "0.0.0.0" || options.bindAddress == "::";
  const std::string host = wildcard ? "127.0.0.1" : options.bindAddress;
  const std::string base = listeningUrl(host, options.port);
  nlohmann::ordered_json settings = {
      {"alphaBaseURL", base},
      {"serviceBaseURL", base},
      {"graphBaseURL", base + "/graph"},
      {"facebookBaseURL", base + "/dev/facebook"},
      {"googleBaseURL", base + "/dev/google"},
      {"externalIpURL", base + "/ip"},
      {"pushChannelURL", base + "/dev/push"},
      {"reachabilityHost", host == "localhost" ? std::string("127.0.0.1") : host},
  };
  if (options.storeCatalogPath) {
    // With an error code, absolute() reports a failure instead of throwing, and the path is then
    // written as given. It is made absolute because the game that reads the settings may run in
    // another directory.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(*options.storeCatalogPath, error);
    settings["storeCatalog"] = error ? *options.storeCatalogPath : absolute.string();
  }
  // Left out when no key was given, so the file does not set an empty one.
  if (!options.storeReceiptKey.empty()) settings["storeReceiptKey"] = options.storeReceiptKey;
  return settings.dump(2) + "\n";
}

// With port 0 the system already picks a free port, so the advice would not help and the failure
// is returned alone.
std::string bindFailureText(const CommandLine& options, const std::string& failure) {
  if (options.port == 0) return failure;
  return fmt::format("{} (is another tolvex-sandbox running there?); --port 0 listens on a free port", failure);
}

}  // namespace tolvex::sandbox
