#!/usr/bin/env bash
# Whole-process benchmark: one GET request served by the Release build of
# MorvaneWWW.exe, side by side with the smallest program that writes the same
# response (bench/tools/minimal_cgi.cpp). Start-up is most of what a CGI request
# costs, so this is the figure that matters for a request. Then two url-encoded
# POST bodies (30,000 fields; one field of 1 MiB of %XX escapes), each beside a
# plain C decoder of the same body (bench/tools/urlencoded_floor.cpp); the
# account application refuses both forms (they name no account) once they
# are decoded.
#
# Both programs run in the environment a web server gives a CGI program: the
# CGI variables and nothing else (the caller's own environment would make the
# figures depend on who runs the script). Set INHERIT_ENVIRONMENT=1 to keep it.
#
# It prints, for both programs:
#   - user-space instructions (valgrind --tool=callgrind): exact and repeatable;
#   - page faults (GNU time);
#   - hyperfine's wall times, median and minimum;
#   - median wall and CPU time and peak RSS of runs taken in turn
#     (bench/tools/alternate_runs), which spreads the load of a busy machine
#     evenly over both programs.
# For the POST bodies: page faults, and the runs taken in turn.
#
# Usage: bench/request_process.sh [extra hyperfine options]
# Settings: ROUNDS (default 3000) for the GET runs taken in turn, POST_ROUNDS
# (default 300) for the POST ones.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

build=build/bench
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW minimal_cgi urlencoded_floor alternate_runs >/dev/null

# A data folder such as the run command prepares: configuration and account file.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/c/morvanewww" "$root/c/ftp" "$root/c/cgi-bin/secure"
printf '[Morvane]\r\nLocation=C:\\ftp\r\n' >"$root/c/morvanewww/morvaneWWW.ini"
printf '[USER=bob]\r\nPassword=x\r\nEnable=1\r\n' >"$root/c/ftp/morvane.ini"
exe=$root/c/cgi-bin/secure/MorvaneWWW.exe
minimal=$root/minimal_cgi
cp "$build/MorvaneWWW.exe" "$exe"
cp "$build/bench/tools/minimal_cgi" "$minimal"
cp "$build/bench/tools/alternate_runs" "$root/alternate_runs"
decoder=$root/urlencoded_floor
cp "$build/bench/tools/urlencoded_floor" "$decoder"

# The CGI variables of a menu request, as a web server passes them.
variables=(
  MORVANE_ROOT="$root" PATH=/usr/bin:/bin
  GATEWAY_INTERFACE=CGI/1.1 SERVER_SOFTWARE=lighttpd SERVER_NAME=127.0.0.1 SERVER_PORT=8080
  SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET QUERY_STRING=view=all REMOTE_ADDR=127.0.0.1
  HTTP_HOST=127.0.0.1:8080 'HTTP_ACCEPT=text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8'
)
if [ "${INHERIT_ENVIRONMENT:-0}" = 1 ]; then
  cgi() { env "${variables[@]}" "$@"; }
else
  cgi() { env -i "${variables[@]}" "$@"; }
fi

echo "Response of MorvaneWWW.exe:"
cgi "$exe" | head -c 300
echo
echo

echo "User-space instructions (callgrind) and page faults:"
for program in "$minimal" "$exe"; do
  instructions=$(cgi valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p')
  faults=$(cgi /usr/bin/time -f %R "$program" 2>&1 >/dev/null)
  printf '  %-15s %8s instructions  %3s page faults\n' "$(basename "$program")" "$instructions" "$faults"
done
echo

cgi hyperfine -N --warmup 100 --min-runs 3000 --export-csv "$root/times.csv" "$@" \
  -n minimal "$minimal" \
  -n MorvaneWWW.exe "$exe"

# Medians resist the outliers of a busy machine better than means.
awk -F, 'NR > 1 { name[NR] = $1; median[NR] = $4; min[NR] = $7 }
  END {
    for (i = 2; i <= NR; ++i) printf "%-15s median %.3f ms  min %.3f ms\n", name[i], median[i] * 1000, min[i] * 1000
    printf "MorvaneWWW.exe / minimal: median %.2fx  min %.2fx\n", median[3] / median[2], min[3] / min[2]
  }' "$root/times.csv"
echo

echo "Runs taken in turn (${ROUNDS:-3000} rounds):"
cgi "$root/alternate_runs" "${ROUNDS:-3000}" "label=minimal $minimal" "label=MorvaneWWW.exe $exe"
echo

# The POST bodies: 30,000 distinct fields ("field0=value+0%21&..."), and one
# field of 1 MiB of %XX escapes (every byte value in turn, both cases of hex digit).
awk 'BEGIN { for (i = 0; i < 30000; i++) { if (i) printf "&"; printf "field%d=value+%d%%21", i, i } }' >"$root/fields"
awk 'BEGIN { printf "x="; for (i = 0; 2 + 3 * (i + 1) <= 1048576; i++) printf((i % 2) ? "%%%02x" : "%%%02X", i % 256) }' \
  >"$root/escapes"
post() {
  local body=$1
  shift
  cgi REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH="$(stat -c %s "$body")" "$@"
}
for body in fields escapes; do
  echo "POST of $(stat -c %s "$root/$body") bytes ($body), page faults:"
  for program in "$decoder" "$exe"; do
    faults=$( (post "$root/$body" /usr/bin/time -f %R "$program" <"$root/$body" 2>&1 >/dev/null || true) | tail -n 1)
    printf '  %-17s %6s page faults\n' "$(basename "$program")" "$faults"
  done
  echo "Runs taken in turn (${POST_ROUNDS:-300} rounds):"
  post "$root/$body" "$root/alternate_runs" "${POST_ROUNDS:-300}" "label=decoder $decoder <$root/$body" \
    "label=MorvaneWWW.exe status=1 $exe <$root/$body"
  echo
done
