#!/usr/bin/env bash
# Installs, from Debian's packages, what the machine lacks for serving the
# program or for testing it. Safe to run again: it installs nothing that is
# already there.
#
# Usage: install-deps.sh serve   the build of the program and the web server (./run.sh)
#        install-deps.sh test    that and the test tools: GoogleTest, Google Benchmark,
#                                clang for the fuzz targets, Chromium and Node.js for the
#                                browser test, valgrind, hyperfine, curl, and the Windows
#                                set below (./test.sh, bench/)
#        install-deps.sh windows the Windows cross build, its tests under Wine and the
#                                Windows package: the mingw-w64 cross compiler (posix
#                                threads), Wine, the sources of libcrypt (compiled for
#                                Windows in the build tree) and zip
set -euo pipefail

serve_packages=(
  g++ cmake make libcrypt-dev
  lld # places the functions a request runs side by side (CMakeLists.txt)
  nlohmann-json3-dev # JSON of the command line (headers alone)
  lighttpd apache2-utils # htpasswd
  lighttpd-modules-lua # mod_magnet: the security headers on every response (deploy/response-headers.lua)
)
test_packages=(
  libgtest-dev libbenchmark-dev pkg-config
  clang libclang-rt-14-dev
  chromium
  nodejs npm
  hyperfine valgrind curl time procps
)
windows_packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 wine
  libxcrypt-source
  googletest # its sources, compiled for the Windows unit tests
  nlohmann-json3-dev # JSON of the command line (headers alone, for the cross build too)
  zip
)

case "${1:-}" in
  serve) packages=("${serve_packages[@]}") ;;
  test) packages=("${serve_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  *) echo "usage: $0 serve|test|windows" >&2; exit 2 ;;
esac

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
