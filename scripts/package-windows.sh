#!/usr/bin/env bash
# Makes the Windows package: a zip holding MorvaneWWW.exe, the command line
# morvane-accounts.exe, the password program as makepass.pif, a sample
# morvaneWWW.ini, the install guide (INSTALL.txt) and SHA256SUMS.txt, the
# SHA-256 sum of each of those files (the text files with Windows line ends).
# Cross-builds the three executables first (scripts/build-windows.sh, nothing else of the Windows build),
# installing what that needs.
#
# Usage: scripts/package-windows.sh [ZIP]   (default build/MorvaneWWW-windows.zip)
# The Windows build goes to $WINDOWS_BUILD (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."

zip_path=$(realpath -m "${1:-build/MorvaneWWW-windows.zip}")
build=${WINDOWS_BUILD:-build/windows}
scripts/build-windows.sh "$build" MorvaneWWW morvane-accounts makepass

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

cp "$build/MorvaneWWW.exe" "$staging/MorvaneWWW.exe"
cp "$build/morvane-accounts.exe" "$staging/morvane-accounts.exe"
cp "$build/tools/makepass.exe" "$staging/makepass.pif"
for text in deploy/windows/morvaneWWW.ini deploy/windows/INSTALL.txt; do
  sed 's/\r*$/\r/' "$text" >"$staging/${text##*/}"
done
# One line a file, "<sum>  <name>" in lower-case hex, CR LF: the form
# sha256sum -c reads, and the sums certutil and PowerShell's Get-FileHash
# print (the guide shows how to compare them).
(cd "$staging" && sha256sum MorvaneWWW.exe morvane-accounts.exe makepass.pif morvaneWWW.ini INSTALL.txt) | sed 's/$/\r/' >"$staging/SHA256SUMS.txt"

mkdir -p "$(dirname "$zip_path")"
rm -f "$zip_path"
(cd "$staging" && zip -q -X "$zip_path" ./*)
echo "Windows package: $zip_path"
unzip -l "$zip_path"
echo "SHA-256 sums of its files (SHA256SUMS.txt):"
tr -d '\r' <"$staging/SHA256SUMS.txt"
