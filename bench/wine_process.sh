#!/usr/bin/env bash
# Whole-process benchmark of the Windows executables under Wine, as the tests
# and a web server running them through Wine see them:
#   - making the template prefix (wineboot -i) and copying and booting a copy;
#   - with the copy's wineserver up: the smallest Windows program (the floor:
#     Wine's own start-up), the hash checker on a hash of the preferred method,
#     the password program (read clear.txt, hash, replace encrypt.txt), and
#     MorvaneWWW.exe answering the menu of a small account file on D:;
#   - the Linux password program beside them.
#
# Usage: bench/wine_process.sh [extra hyperfine options]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

scripts/install-deps.sh test
scripts/build-windows.sh build/windows >/dev/null
linux_build=build/bench
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$linux_build" -j2 --target makepass >/dev/null

source tests/windows/wine_lib.sh
seconds_since() { awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }'; }

started=$EPOCHREALTIME
wine_start
echo "template prefix (wineboot -i):     $(seconds_since "$started") s, $(du -sh "$WINE_WORK/template" | cut -f1)"
started=$EPOCHREALTIME
wine_prefix bench
echo "a copy made, its server up, booted: $(seconds_since "$started") s"
prefix=$WINE_WORK/bench
drive_c=$WINE_WORK/bench.c

printf 'int main() { return 0; }\n' >"$WINE_WORK/minimal.c"
x86_64-w64-mingw32-gcc-posix -O2 -s -static -o "$drive_c/minimal.exe" "$WINE_WORK/minimal.c"
cp build/windows/checkpass.exe "$drive_c/checkpass.exe"
mkdir "$drive_c/morvanewww" "$WINE_WORK/linux"
cp build/windows/tools/makepass.exe "$drive_c/morvanewww/makepass.pif"
printf 'correct horse\r\n' | tee "$drive_c/morvanewww/clear.txt" >"$WINE_WORK/linux/clear.txt"
# The checker reads no password (no standard input): the hash of the empty one.
mkdir "$WINE_WORK/empty"
: >"$WINE_WORK/empty/clear.txt"
(cd "$WINE_WORK/empty" && "$repo/$linux_build/tools/makepass")
hash=$(head -n 1 "$WINE_WORK/empty/encrypt.txt" | tr -d '\r')
# The CGI program as a web server runs it for the menu.
mkdir -p "$drive_c/cgi-bin" "$WINE_WORK/bench.d/ftp"
cp build/windows/MorvaneWWW.exe "$drive_c/cgi-bin/MorvaneWWW.exe"
printf '[Morvane]\r\nLocation=D:\\ftp\r\n' >"$drive_c/morvanewww/morvaneWWW.ini"
printf '[USER=alice]\r\nEnable=YES\r\n[USER=bob]\r\nEnable=NO\r\n' >"$WINE_WORK/bench.d/ftp/morvane.ini"
wine_map_drive "$prefix" d "$WINE_WORK/bench.d"

echo
echo "Sizes: $(for exe in "$drive_c/minimal.exe" build/windows/checkpass.exe build/windows/tools/makepass.exe build/windows/MorvaneWWW.exe; do
  printf '%s %s KB  ' "${exe##*/}" $(($(stat -c %s "$exe") / 1024)); done)"
echo

# hyperfine gives the commands no standard input; each runs in the folder of
# its files, under the prefix's running wineserver. It splits the commands as
# a shell would: each backslash of a Windows path is doubled.
# The request variables of the menu reach every command; only MorvaneWWW.exe reads them.
export WINEPREFIX=$prefix WINEDEBUG=-all REQUEST_METHOD=GET QUERY_STRING=
unset DISPLAY WAYLAND_DISPLAY
cd "$drive_c/morvanewww"
hyperfine -N --warmup 5 --min-runs 50 --export-csv "$WINE_WORK/times.csv" "$@" \
  -n "minimal.exe (floor)" "$WINE_LOADER "'c:\\minimal.exe' \
  -n "checkpass.exe (one hash)" "$WINE_LOADER "'c:\\checkpass.exe '"$hash" \
  -n "makepass.pif" "$WINE_LOADER "'c:\\morvanewww\\makepass.pif' \
  -n "MorvaneWWW.exe (the menu)" "$WINE_LOADER "'c:\\cgi-bin\\MorvaneWWW.exe' \
  -n "Linux makepass" "$repo/$linux_build/tools/makepass"

awk -F, 'NR > 1 { printf "%-26s median %7.1f ms  min %7.1f ms\n", $1, $4 * 1000, $7 * 1000 }' "$WINE_WORK/times.csv"
