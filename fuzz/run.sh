#!/usr/bin/env bash
# Builds every libFuzzer target in fuzz/ with clang and runs each for SECONDS
# (default 60) on its committed seed corpus. New inputs go to a scratch
# folder, so the committed corpus only changes by hand.
# Usage: fuzz/run.sh [SECONDS]   (FUZZ_JOBS targets at a time; default: cores)
# With FUZZ_BUILD_DIR set, the targets of that build (configured with
# ZENTROVEL_FUZZ=ON and built) are run instead of an optimised build of
# their own in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

build=${FUZZ_BUILD_DIR:-}
if [ -z "$build" ]; then
  build=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZENTROVEL_FUZZ=ON -DZENTROVEL_TESTS=OFF -DZENTROVEL_WINDOW=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Each target runs on one core, so as many run at once as there are cores;
# each one's log is kept apart and shown when it ends.
jobs=${FUZZ_JOBS:-$(nproc)}
fuzz_one() {
  local bin=$1 name
  name=$(basename "$bin")
  mkdir -p "$scratch/$name"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$scratch/$name-" "$scratch/$name" "fuzz/corpus/$name" \
       >"$scratch/$name.log" 2>&1; then
    { echo "== $name for ${seconds}s"; echo "   FAILED: $name"; tail -40 "$scratch/$name.log"; }
    mkdir -p fuzz/findings && cp "$scratch/$name"-* fuzz/findings/ 2>/dev/null || true
    return 1
  fi
  { echo "== $name for ${seconds}s"
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$scratch/$name.log" | tail -2; }
}
status=0
running=0
for bin in "$build"/bin/*_fuzzer; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$bin" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
