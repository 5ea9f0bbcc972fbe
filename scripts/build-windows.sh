#!/usr/bin/env bash
# Cross-builds the Windows executables (release, static, mingw-w64) into
# BUILD_DIR (default build/windows), installing what that needs first.
#
# Usage: scripts/build-windows.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

build=${1:-build/windows}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DMORVANE_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
