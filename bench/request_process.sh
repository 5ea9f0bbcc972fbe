#!/usr/bin/env bash
# Whole-process benchmark: one GET request served by the Release build of
# MorvaneWWW.exe, side by side with the smallest program that writes the same
# response (bench/tools/minimal_cgi.cpp). Start-up is most of what a CGI request
# costs, so this is the figure that matters for a request.
#
# Usage: bench/request_process.sh [extra hyperfine options]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BENCHMARKS=ON -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW minimal_cgi >/dev/null

# A data folder such as the run command prepares: configuration and account file.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/c/morvanewww" "$root/c/ftp" "$root/c/cgi-bin/secure"
printf '[Morvane]\r\nLocation=C:\\ftp\r\n' >"$root/c/morvanewww/morvaneWWW.ini"
printf '[USER=bob]\r\nPassword=x\r\nEnable=1\r\n' >"$root/c/ftp/morvane.ini"
cp "$build/MorvaneWWW.exe" "$root/c/cgi-bin/secure/MorvaneWWW.exe"
cp "$build/bench/tools/minimal_cgi" "$root/minimal_cgi"

# The CGI variables of a menu request, as a web server passes them.
export MORVANE_ROOT="$root"
export GATEWAY_INTERFACE=CGI/1.1 SERVER_SOFTWARE=lighttpd SERVER_NAME=127.0.0.1 SERVER_PORT=8080
export SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET QUERY_STRING=view=all REMOTE_ADDR=127.0.0.1
export HTTP_HOST=127.0.0.1:8080 HTTP_ACCEPT='text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8'

echo "Response of MorvaneWWW.exe:"
"$root/c/cgi-bin/secure/MorvaneWWW.exe" | head -c 300
echo
hyperfine -N --warmup 100 --min-runs 3000 --export-csv "$root/times.csv" "$@" \
  -n minimal "$root/minimal_cgi" \
  -n MorvaneWWW.exe "$root/c/cgi-bin/secure/MorvaneWWW.exe"

# Medians resist the outliers of a busy machine better than means.
awk -F, 'NR > 1 { name[NR] = $1; median[NR] = $4; min[NR] = $7 }
  END {
    for (i = 2; i <= NR; ++i) printf "%-15s median %.3f ms  min %.3f ms\n", name[i], median[i] * 1000, min[i] * 1000
    printf "MorvaneWWW.exe / minimal: median %.2fx  min %.2fx\n", median[3] / median[2], min[3] / min[2]
  }' "$root/times.csv"
