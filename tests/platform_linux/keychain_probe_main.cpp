// Runs the keychain factory in a process of its own (GLib keeps one session
// bus connection per process) and prints what it chose:
//   backend <name>
//   warning <text>     (once per warning)
#include <cstdio>

#include "tolvex/linux/keychain_backend.h"
#include "tolvex/linux/keychain_factory.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FALLBACK_PATH\n", argv[0]);
    return 2;
  }
  const auto store = tolvex::linux_host::makeKeychainStore(
      "org.tolvex.test.probe", argv[1], [](const std::string& line) { std::printf("warning %s\n", line.c_str()); });
  std::printf("backend %s\n", tolvex::linux_host::keychainBackendName(*store).c_str());
  return 0;
}
