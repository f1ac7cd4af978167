#!/usr/bin/env bash
# Sets everything up and runs all tests: the Release build's suite, the SDK
# embedded from an installed copy, the Windows build's tests under Wine and
# its installed copy, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzzer for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# ctest pads each result line with dots up to its longest test name: the
# padding is cut to three dots so that a line fits a terminal. Test output
# passes untouched, and pipefail keeps ctest's exit status.
run_suite() {
  bash scripts/isolated-env.sh bash scripts/with-keyring.sh \
    ctest --test-dir "$1" --output-on-failure --progress -j "$jobs" -E '^Gtk' |
    sed -uE '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / s/ \.{4,}/ .../'
  # The GTK screens' tests (named Gtk*) draw in a virtual display of their own.
  if ctest --test-dir "$1" -N -R '^Gtk' | grep -q 'Total Tests: [1-9]'; then
    bash scripts/isolated-env.sh xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/with-keyring.sh \
      ctest --test-dir "$1" --output-on-failure --progress -j "$jobs" -R '^Gtk' |
      sed -uE '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / s/ \.{4,}/ .../'
  fi
}

bash scripts/build.sh build
run_suite build
bash scripts/test-packaging.sh build
bash scripts/test-windows.sh build build-windows

# -O1 with line tables: the sanitizers' reports keep file and line, and the
# instrumented build costs half the CPU time it does at -O2 -g.
bash scripts/build.sh build-asan -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEX_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTOLVEX_BUILD_BENCH=OFF -DTOLVEX_BUILD_APPS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp run_suite build-asan

bash scripts/fuzz.sh 10
