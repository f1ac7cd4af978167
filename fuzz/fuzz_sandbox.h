// What the sandbox fuzzers share: the server over an in-memory database with
// the built-in seed, answering one request at a time without a socket, and
// each input's writes rolled back so that inputs stay independent.
#pragma once

#include "http_request.h"
#include "oauth_rules.h"
#include "sandbox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox::fuzz {

// Inputs up to `maxLen` bytes unless -max_len is given.
inline void defaultMaxLen(int* argc, char*** argv, std::size_t maxLen) {
  static std::vector<char*> arguments(*argv, *argv + *argc);
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
  }
  static std::string flag = "-max_len=" + std::to_string(maxLen);
  arguments.push_back(flag.data());
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
}

// Thrown to roll back what an input stored.
struct RollBack {};

[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

struct ParsedAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

// The answer must be one well-formed HTTP/1.1 response.
inline ParsedAnswer parseAnswer(const std::string& bytes) {
  const auto end = bytes.find("\r\n\r\n");
  if (!bytes.starts_with("HTTP/1.1 ") || end == std::string::npos) violated("not an HTTP answer");
  ParsedAnswer answer{std::atoi(bytes.c_str() + 9), bytes.substr(0, end), bytes.substr(end + 4)};
  const auto length = answer.head.find("Content-Length: ");
  if (length == std::string::npos ||
      std::strtoul(answer.head.c_str() + length + 16, nullptr, 10) != answer.body.size()) {
    violated("the body does not match its Content-Length");
  }
  return answer;
}

// A redirect of the development providers may only ever go to a loopback address.
inline void expectLoopbackRedirect(const ParsedAnswer& answer) {
  const auto at = answer.head.find("\r\nLocation: ");
  if (at == std::string::npos) violated("a redirect without a location");
  const auto start = at + 12;
  const std::string location = answer.head.substr(start, answer.head.find("\r\n", start) - start);
  if (!isLoopbackRedirectUri(location.substr(0, location.find('?')))) {
    violated("a redirect off loopback");
  }
}

// The sandbox as the program wires it, over an in-memory database with the
// built-in seed, answering without a socket; each input's writes are rolled back.
class Sandbox {
 public:
  // What a push sender shows to it.
  static constexpr const char* kPushSenderKey = "fuzz-push-sender";

  explicit Sandbox(ReceiptChecking receiptChecking = {}) : sandbox_(setup(std::move(receiptChecking))) {}

  HttpAnswer answer(HttpRequest request) {
    HttpAnswer answer;
    try {
      database().write([&](Transaction&) {
        answer = sandbox_.server().answer(std::move(request));
        throw RollBack{};
      });
    } catch (const RollBack&) {
    }
    return answer;
  }

  SandboxServer& server() { return sandbox_.server(); }
  SandboxStores& stores() { return sandbox_.stores(); }
  Database& database() { return stores().database; }
  AccountStore& accounts() { return stores().accounts; }
  DevIdentityStore& devIdentities() { return stores().devIdentities; }

 private:
  SandboxSetup setup(ReceiptChecking receiptChecking) {
    SandboxSetup made;
    made.server = {false, &discard_, {}, std::move(receiptChecking), kPushSenderKey};
    return made;
  }

  std::ostream discard_{nullptr};
  tolvex::sandbox::Sandbox sandbox_;
};

inline HttpRequest makeRequest(std::string method, std::string target, std::string body,
                               std::vector<std::pair<std::string, std::string>> headers = {}) {
  return {std::move(method), std::move(target), "HTTP/1.1", std::move(headers), std::move(body),
          true};
}

}  // namespace tolvex::sandbox::fuzz
