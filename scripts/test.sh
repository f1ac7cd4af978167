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
