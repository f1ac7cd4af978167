#!/usr/bin/env bash
# Instructions per login, counted by callgrind, through the SDK and through raw
# libcurl posting the same bytes to the same in-process server that answers at
# once (bench/bench_instructions.cpp). Instruction counts stay the same from run
# to run where wall time on a shared machine wanders more than the margin.
#   bench/instructions.sh [BUILD_DIR]
# Builds what it needs (installing valgrind with the other dependencies),
# prints a table and exits 1 when a path is past its limit.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/build.sh "$build" --target bench_instructions
binary=$(cd "$build/bench" && pwd)/bench_instructions

# Two run lengths: their difference leaves out every fixed cost.
short=20
long=220
# The game's path and the service request's, against raw libcurl.
declare -A limit=([game]=1.3 [service]=1.15)

work=$(cd "$(mktemp -d -p "$build" instructions.XXXXXX)" && pwd)
trap 'rm -rf "$work"' EXIT

# Instructions of the main thread inside measuredRequests for one run, in $counted.
count() {
  local out="$work/callgrind.$1.$2"
  # Without address randomisation: where the heap lands moves pointer-keyed
  # hash tables and changes a run's count by up to 5%; with it off, runs agree
  # to a few instructions per request.
  if ! (cd "$work" && setarch -R valgrind --tool=callgrind --collect-atstart=no '--toggle-collect=*measuredRequests*' \
        --callgrind-out-file="$out" "$binary" "$1" "$2" >/dev/null 2>"$out.log"); then
    cat "$out.log" >&2
    echo "instructions.sh: the $1 run failed" >&2
    exit 1
  fi
  counted=$(awk '/^totals:/ { print $2 }' "$out")
}

# Instructions of one request of the path, in $perRequest.
measure() {
  count "$1" $long
  local longRun=$counted
  count "$1" $short
  perRequest=$(( (longRun - counted) / (long - short) ))
}

measure raw
raw=$perRequest
printf '| path | instructions per login | raw libcurl, the same bytes | ratio | limit |\n'
printf '|---|---|---|---|---|\n'
failed=0
for path in game service; do
  measure $path
  sdk=$perRequest
  ratio=$(awk -v a="$sdk" -v b="$raw" 'BEGIN { printf "%.2f", a / b }')
  name=$([ $path = game ] && echo '`iosLogin(1000)` through the C API, log off' || echo '`TolvexPlatformAPI::login`, log off')
  printf '| %s | %s | %s | %s | %s |\n' "$name" "$sdk" "$raw" "$ratio" "${limit[$path]}"
  if awk -v r="$ratio" -v l="${limit[$path]}" 'BEGIN { exit !(r > l) }'; then failed=1; fi
done
exit $failed
