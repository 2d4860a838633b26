#!/usr/bin/env bash
# Installs what building and running need, when it is missing; with --test
# also what the test suite needs (GoogleTest, nginx, valgrind, clang and its
# sanitizer runtime for the fuzz targets, a virtual display).
# Debian; run as root (or with sudo available).
set -euo pipefail

packages=(g++ cmake ninja-build qt6-base-dev libgl1-mesa-dev libssl-dev nlohmann-json3-dev pkg-config
          libpsl-dev publicsuffix lld libgumbo-dev zlib1g-dev libbrotli-dev libzstd-dev)
[ "${1:-}" = "--test" ] && packages+=(libgtest-dev libgmock-dev nginx openssl curl xvfb xauth valgrind clang)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
updated=no

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  if [ "$updated" = no ]; then
    $SUDO apt-get update -qq
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_missing "${packages[@]}"

if [ "${1:-}" = "--test" ]; then
  # libFuzzer and the sanitizer runtime ship per clang version: take the one
  # that matches the clang just installed.
  major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-${major}-dev"
fi
