#!/usr/bin/env bash
# Makes the Windows package: a zip holding MorvaneWWW.exe, the password
# program as makepass.pif, a sample morvaneWWW.ini and the install guide
# (INSTALL.txt), the text files with Windows line ends. Cross-builds the
# executables first (scripts/build-windows.sh), installing what that needs.
#
# Usage: scripts/package-windows.sh [ZIP]   (default build/MorvaneWWW-windows.zip)
# The Windows build goes to $WINDOWS_BUILD (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."

zip_path=$(realpath -m "${1:-build/MorvaneWWW-windows.zip}")
build=${WINDOWS_BUILD:-build/windows}
scripts/build-windows.sh "$build"

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

cp "$build/MorvaneWWW.exe" "$staging/MorvaneWWW.exe"
cp "$build/tools/makepass.exe" "$staging/makepass.pif"
for text in deploy/windows/morvaneWWW.ini deploy/windows/INSTALL.txt; do
  sed 's/\r*$/\r/' "$text" >"$staging/${text##*/}"
done

mkdir -p "$(dirname "$zip_path")"
rm -f "$zip_path"
(cd "$staging" && zip -q -X "$zip_path" ./*)
echo "Windows package: $zip_path"
unzip -l "$zip_path"
