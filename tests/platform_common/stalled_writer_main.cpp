// Starts replacing a file the way the stores do, writes half of it, prints
// "ready" and waits to be killed: a writer that dies half-way.
#include <unistd.h>

#include <cstdio>

#include "tolvex/common/atomic_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TARGET_FILE\n", argv[0]);
    return 2;
  }
  auto pending = tolvex::common::PendingReplacement::begin(argv[1]);
  if (!pending || !pending->write("{\"half\": ")) {
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    ::pause();
  }
}
