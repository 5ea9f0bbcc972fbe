#!/usr/bin/env bash
# Whole-process costs of the administration program on a large account file:
# 100,000 accounts of 20 keys (about 50 MB). Times a run of the menu, of the
# edit form (an account near the end) and of an update without a password
# (a changed value each time, so the file really is rewritten), against `cp`
# of the same file in the same run, and reports each one's peak memory.
#
# Usage: bench/admin_process.sh [BUILD_DIR]   (default build/release, built when missing)
# Settings: ACCOUNTS (default 100000), RUNS (default 5; the median is reported).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
accounts=${ACCOUNTS:-100000}
runs=${RUNS:-5}

if [ ! -x "$build/MorvaneWWW.exe" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_WERROR=ON >/dev/null
  cmake --build "$build" -j2 --target MorvaneWWW makepass >/dev/null
fi
exe=$(cd "$build" && pwd)/MorvaneWWW.exe

work=$(mktemp -d /tmp/morvane-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/c/morvanewww" "$root/d/ftp"
printf '[Morvane]\r\nLocation=D:\\ftp\r\n' > "$root/c/morvanewww/morvaneWWW.ini"
file=$root/d/ftp/morvane.ini

awk -v n="$accounts" 'BEGIN {
  for (i = 1; i <= n; i++) {
    printf "[USER=user%06d]\r\n", i
    printf "Password=$y$j9T$Qm9vYmFyYmF6cXV4$%043d\r\n", i
    printf "Enable=YES\r\nGroup=group%03d\r\nHomeDir=D:\\ftp\\home\\user%06d\r\n", i % 100, i
    printf "LoginMesFile=D:\\ftp\\messages\\welcome.txt\r\nHideHidden=NO\r\nRelPaths=YES\r\n"
    printf "AlwaysAllowLogin=NO\r\nOneLoginPerIP=NO\r\nRatiosEnable=NO\r\nRatios=\r\nRatioUp=1\r\nRatioDown=3\r\n"
    printf "RatiosCredit=0\r\nQuotaEnable=YES\r\nQuotaMaxCurrent=%d\r\n", i * 10
    printf "Access1=D:\\ftp\\home\\user%06d,RWMLCD\r\nAccess2=D:\\ftp\\pub,RL\r\nAccess3=D:\\ftp\\incoming,WL\r\n", i
    printf "Access4=D:\\ftp\\shared\\group%03d,RL\r\n", i % 100
  }
}' > "$file"
size=$(stat -c %s "$file")
last=$(printf 'user%06d' "$accounts")

# measure NAME COMMAND...: runs it $runs times; keeps the median wall time, the median CPU time
# (user + system, less disturbed by other load on the machine) and the largest peak RSS (KiB).
declare -A seconds cpu rss
measure() {
  local name=$1 times=() cpus=() peak=0 i start end kib
  shift
  for i in $(seq "$runs"); do
    start=$(date +%s%N)
    RUN=$i /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" >/dev/null
    end=$(date +%s%N)
    times+=("$(( (end - start) / 1000 ))")
    read -r kib user system < <(tail -n 1 "$work/rss")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  seconds[$name]=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{ printf "%.3f", $1 / 1e6 }')
  cpu[$name]=$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  rss[$name]=$peak
}

run_get() { env -i MORVANE_ROOT="$root" REQUEST_METHOD=GET QUERY_STRING="$1" "$exe"; }
run_update() {
  local body="UserName=$last&Enable=YES&Group=changed$RUN&HomeDir=D%3A%5Cftp%5Chome%5C$last&QuotaEnable=YES"
  printf '%s' "$body" | env -i MORVANE_ROOT="$root" REQUEST_METHOD=POST \
    CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#body} \
    HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080 "$exe"
}
export -f run_get run_update
export root exe last

measure cp cp "$file" "$work/copy.ini"
measure menu bash -c 'run_get ""'
measure edit bash -c "run_get edit=$last"
measure update bash -c 'run_update'

# The update really landed.
grep -q "^Group=changed$runs"$'\r'"\$" "$file" || { echo "the update did not land" >&2; exit 1; }
run_get "" | grep -c 'edit=user' | grep -qx "$accounts" || { echo "the menu does not list every account" >&2; exit 1; }

awk -v accounts="$accounts" -v size="$size" -v runs="$runs" \
    'BEGIN { printf "account file: %d accounts, %d bytes (%.1f MB); median of %d runs\n", accounts, size, size / 1048576, runs }'
printf '%-8s %9s %9s %9s %12s %12s\n' run seconds "x cp" "cpu s" "peak RSS MB" "x file size"
for name in cp menu edit update; do
  awk -v name="$name" -v t="${seconds[$name]}" -v cp="${seconds[cp]}" -v c="${cpu[$name]}" -v kib="${rss[$name]}" \
    -v size="$size" 'BEGIN { printf "%-8s %9.3f %9.2f %9.2f %12.1f %12.2f\n", name, t, t / cp, c, kib / 1024, kib * 1024 / size }'
done
