#!/usr/bin/env bash
# Cross-builds the Windows executables (release, static, mingw-w64) into
# BUILD_DIR (default build/windows), installing what that needs first.
# Without TARGETs it builds everything (the programs, the test programs and
# the unit tests for Windows); with them only those targets and what they need.
#
# Usage: scripts/build-windows.sh [BUILD_DIR [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

build=${1:-build/windows}
targets=()
if [ $# -gt 1 ]; then targets=(--target "${@:2}"); fi
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
