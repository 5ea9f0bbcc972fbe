#!/usr/bin/env bash
# Records which functions MorvaneWWW.exe runs for the requests it serves most,
# into cmake/startup-order.txt, the list the release build hands the linker
# (lld's --symbol-ordering-file) so that those functions lie side by side.
#
# Why: a CGI run is mostly start-up, and on virtual machines every page fault
# is dear. Scattered over 1.2 MB of code, a menu request used to fault in 18
# code pages; with the functions it runs gathered in one stretch, 6 (the
# C library's own start-up included). The list only places code: a name that
# no longer exists is skipped by the linker, a function missing from it is
# merely placed with the rest, so a stale list costs speed, never correctness.
# Run this again after large changes to what a request calls.
#
# Usage: scripts/record-startup-order.sh      (needs valgrind; writes cmake/startup-order.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/startup-order
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/c/morvanewww" "$root/c/ftp" "$root/c/cgi-bin/secure" "$root/c/temp"
printf '[Morvane]\r\nLocation=C:\\ftp\r\n' >"$root/c/morvanewww/morvaneWWW.ini"
printf '[USER=bob]\r\nPassword=x\r\nEnable=1\r\nHomeDir=C:\\ftp\\bob\r\n' >"$root/c/ftp/morvane.ini"
exe=$root/c/cgi-bin/secure/MorvaneWWW.exe
cp "$build/MorvaneWWW.exe" "$exe"

common=(
  MORVANE_ROOT="$root" PATH=/usr/bin:/bin
  GATEWAY_INTERFACE=CGI/1.1 SERVER_SOFTWARE=lighttpd SERVER_NAME=127.0.0.1 SERVER_PORT=8080
  SERVER_PROTOCOL=HTTP/1.1 REMOTE_ADDR=127.0.0.1 HTTP_HOST=127.0.0.1:8080
  'HTTP_ACCEPT=text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8'
)

# The executable's functions by address, for the code callgrind names by address only.
nm -n --defined-only "$exe" | awk '$2 ~ /^[tTwWiI]$/ { print $1, $3 }' >"$root/symbols"

# Appends the functions one run calls (callgrind's names, not demangled) to the list.
record() {
  local input=$1
  shift
  env -i "${common[@]}" "$@" valgrind --tool=callgrind --demangle=no --callgrind-out-file="$root/calls" \
    "$exe" <"$input" >/dev/null 2>&1 || true
  sed -nE 's/^c?fn=\([0-9]+\) (.+)$/\1/p' "$root/calls" | grep -vE '^\(below main\)$' |
    awk -v symbols="$root/symbols" '
      function hex(text,    i, value) {
        value = 0
        for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
        return value
      }
      BEGIN { while ((getline line < symbols) > 0) { split(line, f, " "); address[++n] = hex(f[1]); name[n] = f[2] } }
      !/^0x[0-9a-f]+$/ { print; next }
      { # the function that holds the address
        a = hex(substr($0, 3)); lo = 1; hi = n; found = 0
        while (lo <= hi) { mid = int((lo + hi) / 2); if (address[mid] <= a) { found = mid; lo = mid + 1 } else hi = mid - 1 }
        if (found) print name[found]
      }' >>"$root/names"
}

# The entry point, where every run starts, though callgrind does not name it.
echo _start >"$root/names"
# The menu first: its functions lead the list, the other requests' follow.
record /dev/null REQUEST_METHOD=GET QUERY_STRING=
record /dev/null REQUEST_METHOD=GET QUERY_STRING=edit=bob
record /dev/null REQUEST_METHOD=GET QUERY_STRING=view=add
record /dev/null REQUEST_METHOD=GET QUERY_STRING=edit=nobody
form="$root/form"
printf 'UserName=bob&Password=&Enable=1&HomeDir=C%%3A%%5Cftp%%5Cbob' >"$form"
record "$form" REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
  CONTENT_LENGTH="$(stat -c %s "$form")" HTTP_ORIGIN=http://127.0.0.1:8080
upload="$root/upload"
printf -- '--b\r\nContent-Disposition: form-data; name="a"\r\n\r\nx\r\n--b\r\nContent-Disposition: form-data; name="f"; filename="f.txt"\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b--\r\n' >"$upload"
record "$upload" REQUEST_METHOD=POST CONTENT_TYPE='multipart/form-data; boundary=b' \
  CONTENT_LENGTH="$(stat -c %s "$upload")" HTTP_ORIGIN=http://127.0.0.1:8080

# Valgrind shows the program a processor of its own, so the C library chose
# other variants of its string routines (AVX2 where this machine has EVEX or
# AVX-512): every variant of each routine used is listed. So are the C
# library's variant resolvers, which all run before main.
grep -oE '^__[a-z0-9]+_(sse2|ssse3|sse4|avx|evex)' "$root/names" | sed -E 's/_[a-z0-9]+$/_/' | sort -u >"$root/families"
awk -v families="$root/families" '
  BEGIN { while ((getline family < families) > 0) wanted[family] = 1 }
  { family = ""; if ($2 ~ /^__[a-z0-9]+_(sse2|ssse3|sse4|avx|evex)/) { family = $2; sub(/_(sse2|ssse3|sse4|avx|evex).*$/, "_", family) } }
  family != "" && wanted[family] { print $2 }
  $2 ~ /^[a-z0-9_]+_ifunc$/ { print $2 }' "$root/symbols" >>"$root/names"

# Each name once, in the order first met.
awk '!seen[$0]++' "$root/names" >cmake/startup-order.txt
echo "cmake/startup-order.txt: $(wc -l <cmake/startup-order.txt) functions"
