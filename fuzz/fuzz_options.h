// Options a fuzzer gives itself: libFuzzer's inputs stop at 4 KB by default,
// far below what some surfaces take.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace tolvex::fuzzing {

// Inputs up to `maxLen` bytes unless -max_len is given, reached from the start
// rather than grown into slowly; call from LLVMFuzzerInitialize.
inline void defaultMaxLen(int* argc, char*** argv, std::size_t maxLen) {
  static std::vector<char*> arguments(*argv, *argv + *argc);
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
  }
  static std::string flag = "-max_len=" + std::to_string(maxLen);
  static std::string growth = "-len_control=0";
  arguments.push_back(flag.data());
  arguments.push_back(growth.data());
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
}

}  // namespace tolvex::fuzzing
