#!/usr/bin/env bash
# Sets everything up and runs all tests: the normal build, then the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/build.sh build
bash scripts/isolated-env.sh bash scripts/with-keyring.sh \
  ctest --test-dir build --output-on-failure -j "$jobs"

bash scripts/build.sh build-asan -DTOLVEX_SANITIZE=address,undefined -DTOLVEX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  bash scripts/isolated-env.sh bash scripts/with-keyring.sh \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The answer handlers' fuzzers, built with clang, each for a short while.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTOLVEX_BUILD_FUZZ=ON -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=OFF >/dev/null
targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
cmake --build build-fuzz -j "$jobs" --target $targets
for target in $targets; do
  "build-fuzz/fuzz/$target" -max_total_time=10 -print_final_stats=0 2>&1 | tail -n 1
done
echo "fuzzers: $(echo $targets | wc -w) ran without a crash"
