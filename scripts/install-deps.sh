#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the web
# server need and the machine lacks. Safe to run again: it installs nothing
# that is already there.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtest-dev libbenchmark-dev libcrypt-dev
  lighttpd apache2-utils
  clang libclang-rt-14-dev
  chromium
  nodejs npm
  hyperfine valgrind curl time procps
)

missing=()
for package in "${packages[@]}"; do
  # Node.js builds from other sources bring npm with them (and conflict with Debian's npm package).
  if [ "$package" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
