#!/usr/bin/env bash
# Builds MorvaneWWW, prepares a data folder and serves the program from
# lighttpd in the foreground on 127.0.0.1. Ctrl-C stops it.
#
# Settings (environment): PORT (default 8080), MORVANE_DATA (default ./data).
set -euo pipefail
cd "$(dirname "$0")"
# Nothing made from here on (data folder, logs, what the program writes) is writable by others.
umask 022

scripts/install-deps.sh serve

port=${PORT:-8080}
mkdir -p "${MORVANE_DATA:-data}"
data=$(cd "${MORVANE_DATA:-data}" && pwd)
build=build/release

cmake --preset release -DMORVANE_DEFAULT_ROOT="$data/root" >/dev/null
cmake --build --preset release -j"$(nproc)"

scripts/prepare-data.sh "$data" "$build" "$port"

echo
echo "MorvaneWWW:   http://127.0.0.1:$port/cgi-bin/secure/MorvaneWWW.exe"
echo "Credentials:  $data/credentials.txt (user and password for the browser's login prompt)"
echo "Accounts:     $data/root/d/ftp/morvane.ini"
echo "Command line: $data/morvane-accounts --help (as the user the program runs as)"
echo "Server log:   $data/logs/error.log"
echo
exec lighttpd -D -f "$data/lighttpd.conf"
