// Query strings of the GET endpoints (authorization pages, profiles), through
// the whole server; bytes a request target cannot hold arrive percent-encoded.
// The pages echo the request, so nothing from it may come back as markup, and
// a redirect goes to loopback only.
#include "fuzz_sandbox.h"
#include "url_encoded.h"

#include <fmt/format.h>

#include <array>

using namespace tolvex::sandbox;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::defaultMaxLen(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Sandbox sandbox;
  static constexpr std::array<const char*, 4> kPaths = {
      "/dev/facebook/dialog/oauth", "/dev/google/o/oauth2/auth", "/graph/me",
      "/dev/google/userinfo"};
  if (size == 0) return 0;
  std::string query;
  for (std::size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (data[i] <= 0x20 || data[i] >= 0x7F) {
      query += fmt::format("%{:02X}", data[i]);
    } else {
      query += c;
    }
  }
  const std::size_t path = data[0] % kPaths.size();
  const std::string target = std::string(kPaths[path]) + "?" + query;
  const auto answer = fuzz::parseAnswer(sandbox.answer(fuzz::makeRequest("GET", target, "")).bytes);
  // What the page holds whatever the query, such as its own markup.
  static std::array<std::string, kPaths.size()> plainPages;
  if (plainPages[path].empty()) {
    plainPages[path] = sandbox.answer(fuzz::makeRequest("GET", kPaths[path], "")).bytes;
  }
  // 302: an authorization error goes back to a good client's redirect.
  if (answer.status == 302) {
    fuzz::expectLoopbackRedirect(answer);
  } else if (answer.status != 200 && answer.status != 400 && answer.status != 401) {
    fuzz::violated("an unexpected status");
  }
  if (answer.head.find("text/html") != std::string::npos) {
    for (const auto& [name, value] : parseUrlEncoded(queryOf(target))) {
      if (value.find('<') != std::string::npos && answer.body.find(value) != std::string::npos &&
          plainPages[path].find(value) == std::string::npos) {
        fuzz::violated("a query value came back unescaped in a page");
      }
    }
  }
  return 0;
}
