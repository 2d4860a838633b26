#!/usr/bin/env bash
# Builds Zentrovel and starts the window; `./run.sh --cli ARGS...` runs the
# terminal front end with ARGS instead.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTROVEL_TESTS=OFF >/dev/null
cmake --build build

if [ "${1:-}" = "--cli" ]; then
  shift
  exec ./build/bin/zentrovel-cli "$@"
fi
exec ./build/bin/zentrovel "$@"
