#!/usr/bin/env bash
# Whole-process benchmark of a file upload.
#
#   bench/upload_process.sh [SIZE_BYTES] [ROUNDS]     (default 100 MiB, 9 rounds)
#
# Generates a browser-shaped multipart body (two text fields and one file of
# SIZE bytes) under /tmp and runs the Release executable on it, beside three
# floors on the same bytes: a program that copies standard input to a file in
# 30000-byte reads and writes (the least a decoder with a 30000-byte window
# can do without reading ahead), the same in 64 KiB blocks, and cp. It does
# so for random file content and for two hostile contents ("\r\n" repeated;
# "\r\n--" and almost the boundary, repeated). The programs take turns in
# every round, the order reversed every other round; each run is timed by
# bench/tools/alternate_runs. It reports the median wall and CPU time of the
# rounds and the highest peak resident memory, with the peak of a plain GET
# request for comparison. Every file it makes is deleted.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-104857600}
rounds=${2:-9}

scripts/install-deps.sh test

# The build of bench/request_process.sh: one release build for the benchmarks,
# apart from the run command's (build/release), whose settings differ.
build=build/bench
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW copy_floor make_upload_body alternate_runs >/dev/null
tools=$(cd "$build/bench/tools" && pwd)

work=$(mktemp -d /tmp/morvane-upload-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/c/cgi-bin" "$root/c/morvanewww" "$root/c/ftp"
printf '[Morvane]\r\nLocation=C:\\ftp\r\n' >"$root/c/morvanewww/morvaneWWW.ini"
printf '[USER=bob]\r\nPassword=x\r\nEnable=YES\r\n' >"$root/c/ftp/morvane.ini"
exe="$root/c/cgi-bin/MorvaneWWW.exe" # on drive C: its temporary folder is $root/c/temp
cp "$build/MorvaneWWW.exe" "$exe"

# run_once OUTPUT COMMAND [VARIABLE=VALUE...]: runs COMMAND (an alternate_runs
# command) once in an environment of just the VARIABLEs, after removing
# OUTPUT and any upload temporary folder, with its standard output in
# $work/stdout; sets wall and cpu (seconds) and rss (peak KiB).
run_once() {
  local output=$1 command=$2
  shift 2
  rm -f "$output"
  rm -rf "$root/c/temp"
  sync
  env -i PATH=/usr/bin:/bin "$@" "$tools/alternate_runs" 1 "label=run $command >$work/stdout" >"$work/times"
  local w c
  read -r _ _ w _ _ _ c _ _ _ _ rss _ <"$work/times"
  wall=$(awk -v t="$w" 'BEGIN { printf "%.4f", t / 1000 }')
  cpu=$(awk -v t="$c" 'BEGIN { printf "%.4f", t / 1000 }')
  rm -f "$output"
}

# keep NAME: adds the last run to the runs recorded under NAME.
declare -A walls cpus peak_rss
keep() {
  walls[$1]+="$wall "
  cpus[$1]+="$cpu "
  if [ "$rss" -gt "${peak_rss[$1]:-0}" ]; then peak_rss[$1]=$rss; fi
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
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
  copy-30000) run_once "$work/copy" "$tools/copy_floor $work/copy 30000 <$body" ;;
  copy-64KiB) run_once "$work/copy" "$tools/copy_floor $work/copy 65536 <$body" ;;
  cp) run_once "$work/copy" "$(command -v cp) /dev/stdin $work/copy <$body" ;;
  upload)
    # The account application refuses the benchmark's form (it names no
    # account) and ends with status 1, but only after the whole body has been
    # decoded into its temporary file; check_upload tells that refusal from a
    # failed upload. The form comes from this site, as a browser says so.
    run_once "$work/none" "status=1 $exe <$body" MORVANE_ROOT="$root" REQUEST_METHOD=POST \
      CONTENT_TYPE="$content_type" CONTENT_LENGTH="$length" HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080
    check_upload
    ;;
  esac
  keep "$1 $2"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
programs=(copy-30000 copy-64KiB cp upload)
for content in random crlf nearboundary; do
  body="$work/body"
  content_type=$("$tools/make_upload_body" "$content" "$size" "$body")
  length=$(stat -c %s "$body")
  for ((round = 0; round < rounds; round++)); do
    for ((turn = 0; turn < ${#programs[@]}; turn++)); do
      if ((round % 2 == 0)); then program=${programs[turn]}; else program=${programs[${#programs[@]} - 1 - turn]}; fi
      run_program "$content" "$program"
    done
  done
  rm -f "$body"
done

empty="$work/empty"
: >"$empty"
for ((round = 0; round < rounds; round++)); do
  run_once "$work/none" "$exe <$empty" MORVANE_ROOT="$root" REQUEST_METHOD=GET QUERY_STRING=view=all
  keep "- plain-GET"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A wall_of cpu_of
for name in "${!walls[@]}"; do
  wall_of[$name]=$(median "${walls[$name]}")
  cpu_of[$name]=$(median "${cpus[$name]}")
done
printf '%-13s %-10s %9s %8s %8s %10s\n' content program "wall s" "GB/s" "cpu s" "peak KiB"
for content in random crlf nearboundary; do
  for program in "${programs[@]}"; do
    name="$content $program"
    printf '%-13s %-10s %9s %8s %8s %10s\n' "$content" "$program" "${wall_of[$name]}" \
      "$(rate "${wall_of[$name]}")" "${cpu_of[$name]}" "${peak_rss[$name]}"
  done
done
printf '%-13s %-10s %9s %8s %8s %10s\n' - plain-GET "${wall_of[- plain-GET]}" - "${cpu_of[- plain-GET]}" \
  "${peak_rss[- plain-GET]}"
echo
echo "medians of $rounds rounds"
echo "upload of random content / 30000-byte copy floor: $(ratio "${wall_of[random upload]}" "${wall_of[random copy-30000]}")x" \
  "(cpu $(ratio "${cpu_of[random upload]}" "${cpu_of[random copy-30000]}")x)"
echo "upload of random content / 64 KiB copy floor: $(ratio "${wall_of[random upload]}" "${wall_of[random copy-64KiB]}")x" \
  "(cpu $(ratio "${cpu_of[random upload]}" "${cpu_of[random copy-64KiB]}")x; aim: 1.2x or less)"
echo "peak RSS of the upload minus that of a plain GET: $((peak_rss[random upload] - peak_rss[- plain-GET])) KiB (aim: 1024 KiB or less)"
echo "crlf content / random content: $(ratio "${wall_of[crlf upload]}" "${wall_of[random upload]}")x (aim: 3x or less)"
echo "near-boundary content / random content: $(ratio "${wall_of[nearboundary upload]}" "${wall_of[random upload]}")x (aim: 3x or less)"
echo "  in CPU time: crlf $(ratio "${cpu_of[crlf upload]}" "${cpu_of[random upload]}")x, near-boundary $(ratio "${cpu_of[nearboundary upload]}" "${cpu_of[random upload]}")x"
