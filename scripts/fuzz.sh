#!/usr/bin/env bash
# Builds every fuzzer with clang and runs each for the given seconds (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
bash scripts/build.sh build-fuzz $(for t in $targets; do echo --target "$t"; done) -- \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTOLVEX_BUILD_FUZZ=ON -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=OFF -DTOLVEX_BUILD_APPS=OFF
for target in $targets; do
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=0 2>&1 | tail -n 1
done
echo "fuzzers: $(echo $targets | wc -w) ran for ${seconds} s each without a crash"
