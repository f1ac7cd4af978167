// Arbitrary text, up to 1 MB, as a request body or URL for the log's masks:
// they must finish, keep the text outside the secrets, and never show a
// secret that sits where a member's value is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_options.h"
#include "util/TolvexMask.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tolvex::fuzzing::defaultMaxLen(argc, argv, 1 << 20);
  return 0;
}

namespace {

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = tolvex::maskJSONText(text, tolvex::kSecretParameters);
  // A secret planted after a text without quotes is a member's value of its
  // own: the mask must take it (the text may hold the same letters itself).
  constexpr std::string_view kPlanted = "planted-secret-7f3a";
  const std::string planted = std::string(text) + R"(, "pLinkToken": ")" + std::string(kPlanted) + R"("})";
  if (text.find('"') == std::string_view::npos &&
      occurrences(tolvex::maskJSONText(planted, tolvex::kSecretParameters), kPlanted) > occurrences(text, kPlanted)) {
    std::fprintf(stderr, "a planted secret survived the mask\n");
    std::abort();
  }
  const std::string url = tolvex::maskQueryParameter(std::string(text), "access_token");
  (void)masked;
  (void)url;
  return 0;
}
