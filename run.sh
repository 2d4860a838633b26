#!/usr/bin/env bash
# Builds Zentrovel and starts the window; `./run.sh --cli ARGS...` runs the
# terminal front end with ARGS instead.
set -euo pipefail
cd "$(dirname "$0")"

# What installing and building say goes to standard error: standard output
# is the program's alone, for a pipe to read.
{
  ./scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTROVEL_TESTS=OFF >/dev/null
  cmake --build build
} >&2

if [ "${1:-}" = "--cli" ]; then
  shift
  exec ./build/bin/zentrovel-cli "$@"
fi
exec ./build/bin/zentrovel "$@"
