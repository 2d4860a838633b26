#!/usr/bin/env bash
# Builds every libFuzzer target in fuzz/ with clang and runs each for SECONDS
# (default 60) on its committed seed corpus. New inputs go to a scratch
# folder, so the committed corpus only changes by hand.
# Usage: fuzz/run.sh [SECONDS]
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
status=0
for bin in "$build"/bin/*_fuzzer; do
  name=$(basename "$bin")
  mkdir -p "$scratch/$name"
  echo "== $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$scratch/$name-" "$scratch/$name" "fuzz/corpus/$name" \
       >"$scratch/$name.log" 2>&1; then
    echo "   FAILED: $name"; tail -40 "$scratch/$name.log"; status=1
    mkdir -p fuzz/findings && cp "$scratch/$name"-* fuzz/findings/ 2>/dev/null || true
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$scratch/$name.log" | tail -2
  fi
done
exit $status
