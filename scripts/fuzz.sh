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
# As many at once as there are cores: each still runs its full time. A crash
# leaves its report in build-fuzz/<target>.log and fails the run.
run_one() {
  if "build-fuzz/fuzz/$1" -max_total_time="$2" -print_final_stats=0 >"build-fuzz/$1.log" 2>&1; then
    echo "$1: $(tail -n 1 "build-fuzz/$1.log")"
  else
    tail -n 40 "build-fuzz/$1.log" >&2
    echo "fuzz.sh: $1 failed (whole output: build-fuzz/$1.log)" >&2
    return 1
  fi
}
export -f run_one
printf '%s\n' $targets | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds"
echo "fuzzers: $(echo $targets | wc -w) ran for ${seconds} s each without a crash"
