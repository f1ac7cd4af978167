#pragma once

// What the platform fuzzers share: checks that abort, a keychain in memory,
// and for the file stores a private directory on a memory file system where each input
// becomes the store's file.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/platform/keychain_store.h"

namespace tolvex::fuzzing {

// Ends the run with the broken property's description.
inline void require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
  }
}

// A directory of this process's own, emptied for every input.
inline const std::filesystem::path& storeDirectory() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tolvex-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a directory for the store");
    return std::filesystem::path(pattern);
  }();
  return dir;
}

// Empties the directory and writes the input as the file `name` in it.
inline std::filesystem::path freshFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const auto& dir = storeDirectory();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::remove_all(entry.path());
  }
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A keychain that keeps its items in memory, open for the fuzzer to look into.
class MemoryKeychain final : public platform::KeychainStore {
 public:
  platform::KeychainLookup lookup(const std::string& key) override {
    const auto found = items.find(key);
    return found == items.end() ? platform::KeychainLookup::absent() : platform::KeychainLookup::found(found->second);
  }
  bool write(const std::string& key, const std::string& value) override {
    items[key] = value;
    return true;
  }
  bool remove(const std::string& key) override {
    items.erase(key);
    return true;
  }
  std::map<std::string, std::string> items;
};

inline std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace tolvex::fuzzing
