#!/usr/bin/env bash
# Installs what building, running and testing need, when it is missing.
# Debian; run as root (or with sudo available).
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev libgmock-dev qt6-base-dev libgl1-mesa-dev
          nginx curl)
[ "${1:-}" = "--test" ] && packages+=(xvfb xauth valgrind clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
