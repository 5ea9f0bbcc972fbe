#!/usr/bin/env bash
# Installs, from Debian's packages, what the Windows build, its tests under
# Wine and the Windows package need and the machine lacks: the mingw-w64
# cross compiler (posix threads), Wine, the sources of libcrypt (compiled for
# Windows in the build tree) and zip. Safe to run again.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 wine
  libxcrypt-source
  zip
)

missing=()
for package in "${packages[@]}"; do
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
