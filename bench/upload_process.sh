#!/usr/bin/env bash
# Whole-process benchmark of a file upload.
#
#   bench/upload_process.sh [SIZE_BYTES] [REPEATS]     (default 100 MiB, 5 runs)
#
# Generates a browser-shaped multipart body (two text fields and one file of
# SIZE bytes) under /tmp and runs the Release executable on it, beside three
# floors on the same bytes: a program that copies standard input to a file in
# 30000-byte reads and writes (the least a decoder with a 30000-byte window
# can do without reading ahead), the same in 64 KiB blocks, and cp. It does so for random file content and for two hostile
# contents ("\r\n" repeated; "\r\n--" and almost the boundary, repeated), and
# reports wall time (best of REPEATS, with the CPU time of that run) and peak
# resident memory, with the peak of a plain GET request for comparison. Every
# file it makes is deleted.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-104857600}
repeats=${2:-5}

scripts/install-deps.sh

# The build of bench/request_process.sh: one release build for the benchmarks,
# apart from the run command's (build/release), whose settings differ.
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BENCHMARKS=ON -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW copy_floor make_upload_body >/dev/null

work=$(mktemp -d /tmp/morvane-upload-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/c/cgi-bin"
exe="$root/c/cgi-bin/MorvaneWWW.exe" # on drive C: its temporary folder is $root/c/temp
cp "$build/MorvaneWWW.exe" "$exe"

# run_once INPUT OUTPUT CMD...: runs CMD once with INPUT on standard input,
# after removing OUTPUT and any upload temporary folder; sets wall (seconds),
# cpu (user + system seconds) and rss (peak KiB).
run_once() {
  local input=$1 output=$2
  shift 2
  rm -f "$output"
  rm -rf "$root/c/temp"
  sync
  local start end
  start=$(date +%s%N)
  # The account application refuses the benchmark's form (it names no
  # account) and ends with status 1, but only after the whole body has been
  # decoded into its temporary file; check_upload tells that refusal from a
  # failed upload.
  /usr/bin/time -f "%M %U %S" -o "$work/rss" "$@" <"$input" >"$work/stdout" || true
  end=$(date +%s%N)
  wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
  read -r rss cpu < <(tail -n 1 "$work/rss" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }')
  rm -f "$output"
}

# keep NAME: folds the last run into the best wall time (and the cpu time of
# that run) and the highest peak memory recorded under NAME.
declare -A best_wall best_cpu peak_rss
keep() {
  local name=$1
  if [ -z "${best_wall[$name]:-}" ] || awk -v a="$wall" -v b="${best_wall[$name]}" 'BEGIN { exit !(a < b) }'; then
    best_wall[$name]=$wall
    best_cpu[$name]=$cpu
  fi
  if [ "$rss" -gt "${peak_rss[$name]:-0}" ]; then peak_rss[$name]=$rss; fi
}

rate() { awk -v n="$size" -v t="$1" 'BEGIN { printf "%.2f", n / t / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

check_upload() {
  if ! grep -q "The account name is empty" "$work/stdout" ||
    grep -q "DecodeMultiPart\|FillBuffer\|MakeTempFile" "$work/stdout"; then
    echo "the upload failed:" >&2
    head -c 2000 "$work/stdout" >&2
    exit 1
  fi
  if [ -n "$(ls -A "$root/c/temp")" ]; then
    echo "an upload temporary file was left behind" >&2
    exit 1
  fi
}

# run_program CONTENT PROGRAM: one run of PROGRAM on the body of CONTENT.
run_program() {
  case $2 in
  copy-30000) run_once "$body" "$work/copy" "$build/bench/tools/copy_floor" "$work/copy" 30000 ;;
  copy-64KiB) run_once "$body" "$work/copy" "$build/bench/tools/copy_floor" "$work/copy" 65536 ;;
  cp) run_once "$body" "$work/copy" cp /dev/stdin "$work/copy" ;;
  upload)
    run_once "$body" "$work/none" env -i MORVANE_ROOT="$root" REQUEST_METHOD=POST CONTENT_TYPE="$content_type" \
      CONTENT_LENGTH="$length" "$exe"
    check_upload
    ;;
  esac
  keep "$1 $2"
}

# The programs take turns in every round, the order reversed every other
# round, so that a change in the machine's load falls on all of them alike.
programs=(copy-30000 copy-64KiB cp upload)
for content in random crlf nearboundary; do
  body="$work/body"
  content_type=$("$build/bench/tools/make_upload_body" "$content" "$size" "$body")
  length=$(stat -c %s "$body")
  for ((round = 0; round < repeats; round++)); do
    for ((turn = 0; turn < ${#programs[@]}; turn++)); do
      if ((round % 2 == 0)); then program=${programs[turn]}; else program=${programs[${#programs[@]} - 1 - turn]}; fi
      run_program "$content" "$program"
    done
  done
  rm -f "$body"
done

empty="$work/empty"
: >"$empty"
for ((round = 0; round < repeats; round++)); do
  run_once "$empty" "$work/none" env -i MORVANE_ROOT="$root" REQUEST_METHOD=GET QUERY_STRING=view=all "$exe"
  keep "- plain-GET"
done

printf '%-13s %-10s %9s %8s %8s %10s\n' content program "wall s" "GB/s" "cpu s" "peak KiB"
for content in random crlf nearboundary; do
  for program in "${programs[@]}"; do
    name="$content $program"
    printf '%-13s %-10s %9s %8s %8s %10s\n' "$content" "$program" "${best_wall[$name]}" \
      "$(rate "${best_wall[$name]}")" "${best_cpu[$name]}" "${peak_rss[$name]}"
  done
done
printf '%-13s %-10s %9s %8s %8s %10s\n' - plain-GET "${best_wall[- plain-GET]}" - "${best_cpu[- plain-GET]}" \
  "${peak_rss[- plain-GET]}"
echo
echo "upload of random content / 30000-byte copy floor: $(ratio "${best_wall[random upload]}" "${best_wall[random copy-30000]}")x" \
  "(cpu $(ratio "${best_cpu[random upload]}" "${best_cpu[random copy-30000]}")x)"
echo "upload of random content / 64 KiB copy floor: $(ratio "${best_wall[random upload]}" "${best_wall[random copy-64KiB]}")x" \
  "(cpu $(ratio "${best_cpu[random upload]}" "${best_cpu[random copy-64KiB]}")x; aim: 1.2x or less)"
echo "peak RSS of the upload minus that of a plain GET: $((peak_rss[random upload] - peak_rss[- plain-GET])) KiB (aim: 1024 KiB or less)"
echo "crlf content / random content: $(ratio "${best_wall[crlf upload]}" "${best_wall[random upload]}")x (aim: 3x or less)"
echo "near-boundary content / random content: $(ratio "${best_wall[nearboundary upload]}" "${best_wall[random upload]}")x (aim: 3x or less)"
echo "  in CPU time: crlf $(ratio "${best_cpu[crlf upload]}" "${best_cpu[random upload]}")x, near-boundary $(ratio "${best_cpu[nearboundary upload]}" "${best_cpu[random upload]}")x"
