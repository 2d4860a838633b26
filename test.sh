#!/usr/bin/env bash
# Builds and runs every test, the network library's tests again under
# valgrind, then the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target. Exits
# non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh --test
jobs=$(nproc)

echo "== layers: no folder includes one above it"
./scripts/check-layers.sh

# Line tables are all that the reports of valgrind and the sanitizers read,
# and they compile faster than full debug information. Both builds are unity
# builds, as every build is (CMakeLists.txt says why).
echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build -j "$jobs"
# Most tests wait on sockets and child processes: two per core keep the
# cores busy.
ctest --test-dir build --output-on-failure --no-tests=error -j "$((jobs * 2))"

echo "== the network library's tests under valgrind"
# Memory errors and leaks of the code as it ships (no sanitizer runtime in
# the way). The app tests are left out: they start the terminal program and
# the window as child processes, and test no network code of their own.
# One program per core at a time: valgrind runs a program on one core.
# A test of volume (a gibibyte decoded in bounded memory) proves nothing more
# under valgrind and would take minutes there; it runs natively and under
# the sanitizers.
valgrind_one() {
  local bin=$1 t
  t=$(basename "$bin")
  if [ ! -x "$bin" ]; then
    echo "   MISSING: $bin"; return 1
  fi
  if valgrind -q --error-exitcode=1 --leak-check=full --suppressions=scripts/valgrind.supp "$bin" \
       --gtest_filter='-*Gibibyte*' >"build/valgrind-$t.log" 2>&1; then
    echo "   $t: clean"
  else
    echo "   FAILED under valgrind: $t"; tail -60 "build/valgrind-$t.log"; return 1
  fi
}
export -f valgrind_one
# xargs gives each program its own shell and says 123 when any failed. The
# upper layers' programs run longest, so they start first (the list is
# lowest layer first).
tac build/network-test-programs.txt |
  xargs -d '\n' -P "$jobs" -I '{}' bash -c 'valgrind_one "$1"' _ '{}'

echo "== build and test with AddressSanitizer + UndefinedBehaviorSanitizer"
# One clang build serves both the sanitizer run and the fuzz smoke: the
# fuzz targets need clang's coverage instrumentation, and building the whole
# project a third time for them was most of the run's time.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DZENTROVEL_SANITIZE=ON -DZENTROVEL_FUZZ=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$((jobs * 2))"

echo "== fuzz smoke: every fuzz target for a few seconds on its seed corpus"
FUZZ_BUILD_DIR=build-asan fuzz/run.sh "${FUZZ_SMOKE_SECONDS:-5}"

echo "== all tests passed"
