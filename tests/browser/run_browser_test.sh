#!/usr/bin/env bash
# The browser test: installs playwright-core from the lock file, starts the
# server on a fresh data folder and drives headless Chromium through it.
#
# Usage: run_browser_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../server/server_lib.sh"

(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
rm -f "$here"/artifacts/*.png
trap stop_server EXIT
# The plain program first, then the same server with the extras.
start_server "$build" plain
export SERVER_URL SERVER_USER SERVER_PASSWORD
export ACCOUNTS="$SERVER_DATA/root/d/ftp/morvane.ini"
export DATA_ROOT="$SERVER_DATA/root"
export CHECKPASS="$build/tests/checkpass"
if ! (cd "$here" && node admin_cycle.mjs && set_extras YES && node extras_cycle.mjs); then
  echo "browser test failed; server log:" >&2
  cat "$SERVER_DATA/lighttpd.stderr" "$SERVER_DATA/logs/"* >&2 || true
  exit 1
fi
