#!/usr/bin/env bash
# Whole-process benchmark of a file upload.
#
#   bench/upload_process.sh [SIZE_BYTES] [REPEATS]     (default 1 GiB, 3 runs)
#
# Generates a browser-shaped multipart body (two text fields and one file of
# SIZE bytes) under /tmp and runs the Release executable on it, beside two
# floors on the same bytes: a program that copies standard input to a file in
# 30000-byte reads and writes (the least a decoder with a 30000-byte window
# can do) and cp. It does so for random file content and for two hostile
# contents ("\r\n" repeated; "\r\n--" and almost the boundary, repeated), and
# reports wall time (best of REPEATS) and peak resident memory, with the peak
# of a plain GET request for comparison. Every file it makes is deleted.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-1073741824}
repeats=${2:-3}

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=OFF -DMORVANE_BENCHMARKS=ON \
  -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW copy_floor make_upload_body >/dev/null

work=$(mktemp -d /tmp/morvane-upload-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/c/cgi-bin"
exe="$root/c/cgi-bin/MorvaneWWW.exe" # on drive C: its temporary folder is $root/c/temp
cp "$build/MorvaneWWW.exe" "$exe"

# run NAME CMD...: runs CMD (stdin already redirected by the caller's wrapper)
# $repeats times; sets best_wall (seconds), best_cpu (user + system seconds
# of that run) and peak_rss (KiB).
measure() {
  local input=$1 output=$2
  shift 2
  best_wall=""
  best_cpu=""
  peak_rss=0
  for ((i = 0; i < repeats; i++)); do
    rm -f "$output"
    rm -rf "$root/c/temp"
    sync
    local start end rss
    start=$(date +%s%N)
    /usr/bin/time -f "%M %U %S" -o "$work/rss" "$@" <"$input" >"$work/stdout"
    end=$(date +%s%N)
    local cpu
    read -r rss cpu < <(tail -n 1 "$work/rss" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }')
    local wall
    wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
      best_cpu=$cpu
    fi
    if [ "$rss" -gt "$peak_rss" ]; then peak_rss=$rss; fi
  done
  rm -f "$output"
}

rate() { awk -v n="$size" -v t="$1" 'BEGIN { printf "%.2f", n / t / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-13s %-10s %9s %8s %8s %10s\n' content program "wall s" "GB/s" "cpu s" "peak KiB"
declare -A upload_wall upload_rss floor_wall
for content in random crlf nearboundary; do
  body="$work/body"
  content_type=$("$build/bench/tools/make_upload_body" "$content" "$size" "$body")
  length=$(stat -c %s "$body")

  measure "$body" "$work/copy" "$build/bench/tools/copy_floor" "$work/copy"
  floor_wall[$content]=$best_wall
  printf '%-13s %-10s %9s %8s %8s %10s\n' "$content" copy-30000 "$best_wall" "$(rate "$best_wall")" "$best_cpu" "$peak_rss"

  measure "$body" "$work/copy" cp /dev/stdin "$work/copy"
  printf '%-13s %-10s %9s %8s %8s %10s\n' "$content" cp "$best_wall" "$(rate "$best_wall")" "$best_cpu" "$peak_rss"

  measure "$body" "$work/none" env -i MORVANE_ROOT="$root" REQUEST_METHOD=POST CONTENT_TYPE="$content_type" \
    CONTENT_LENGTH="$length" "$exe"
  upload_wall[$content]=$best_wall
  upload_rss[$content]=$peak_rss
  printf '%-13s %-10s %9s %8s %8s %10s\n' "$content" upload "$best_wall" "$(rate "$best_wall")" "$best_cpu" "$peak_rss"
  if grep -q "DecodeMultiPart\|FillBuffer\|MakeTempFile" "$work/stdout"; then
    echo "the upload failed:" >&2
    head -c 2000 "$work/stdout" >&2
    exit 1
  fi
  if [ -n "$(ls -A "$root/c/temp")" ]; then
    echo "an upload temporary file was left behind" >&2
    exit 1
  fi
  rm -f "$body"
done

empty="$work/empty"
: >"$empty"
measure "$empty" "$work/none" env -i MORVANE_ROOT="$root" REQUEST_METHOD=GET QUERY_STRING=view=all "$exe"
get_rss=$peak_rss
printf '%-13s %-10s %9s %8s %8s %10s\n' "-" plain-GET "$best_wall" "-" "$best_cpu" "$get_rss"

echo
echo "upload of random content / 30000-byte copy floor: $(ratio "${upload_wall[random]}" "${floor_wall[random]}")x (aim: 1.3x or less)"
echo "peak RSS of the upload minus that of a plain GET: $((upload_rss[random] - get_rss)) KiB (aim: 1024 KiB or less)"
echo "crlf content / random content: $(ratio "${upload_wall[crlf]}" "${upload_wall[random]}")x (aim: 3x or less)"
echo "near-boundary content / random content: $(ratio "${upload_wall[nearboundary]}" "${upload_wall[random]}")x (aim: 3x or less)"
