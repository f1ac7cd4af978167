// Arbitrary bytes as the fallback keychain file: the store opens it without
// a crash and answers the texts it holds; a file that holds no JSON object is
// set aside unchanged and owner-only with one warning, never overwritten, and
// the store then works from empty; a write keeps every other item.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_platform.h"
#include "tolvex/common/file_keychain_store.h"

namespace {

using tolvex::fuzzing::require;

constexpr const char* kWrittenKey = "uuid";
// Every read parses the whole file again: a large one is checked on a sample.
constexpr std::size_t kItemsChecked = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = tolvex::fuzzing::freshFile("keychain.json", data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = nlohmann::json::parse(bytes, nullptr, false);
  const bool usable = parsed.is_object();
  std::vector<std::string> warnings;
  const auto warn = [&warnings](const std::string& line) { warnings.push_back(line); };

  std::vector<std::pair<std::string, std::optional<std::string>>> items;
  {
    tolvex::common::FileKeychainStore store(path, warn);
    if (usable) {
      require(warnings.empty(), "a usable file gives no warning");
      for (const auto& [key, value] : parsed.items()) {
        if (items.size() == kItemsChecked) break;
        items.emplace_back(key, store.read(key));
        const auto expected = value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
        require(items.back().second == expected, "an item is answered when it is a text");
      }
    } else {
      require(warnings.size() == 1U, "one warning exactly for a damaged file");
      const auto names = tolvex::fuzzing::namesIn(path.parent_path());
      require(names.size() == 1U && names[0].starts_with("keychain.json.corrupt-"), "the damaged file is set aside");
      const auto aside = path.parent_path() / names[0];
      require(tolvex::fuzzing::fileText(aside) == bytes, "the damaged file is kept unchanged");
      struct stat info {};
      require(::stat(aside.c_str(), &info) == 0 && (info.st_mode & 07777) == 0600, "the damaged file is owner-only");
      require(!store.read(kWrittenKey).has_value(), "the store starts empty");
    }
    require(store.write(kWrittenKey, "fuzz-device"), "the store takes a write");
  }
  tolvex::common::FileKeychainStore reopened(path, warn);
  require(warnings.size() == (usable ? 0U : 1U), "a written file is usable");
  for (const auto& [key, value] : items) {
    if (key != kWrittenKey) require(reopened.read(key) == value, "a write keeps every other item");
  }
  require(reopened.read(kWrittenKey) == "fuzz-device", "the written item is kept");
  return 0;
}
