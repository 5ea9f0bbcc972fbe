#!/usr/bin/env bash
# Whole-process costs of the administration program on large account files:
# 100,000 and 1,000,000 accounts of 20 keys (about 50 MB and 500 MB). For each
# file, runs the menu, the edit form (an account near the end) and an update
# without a password (a changed value each round, so the file really is
# rewritten, its flushes included), and with the extras on (Extras=YES, the
# same file) the menu's first page, its 100th page and a search (find=), in
# turn with `cp` of the same file, with a copy that is flushed to the disk
# before it ends (`dd conv=fsync`), and with a durable replacement of a file
# by a copy (bench/tools/durable_replace: copy beside it, flush, rename over
# it, flush the folder; the least an update's write costs)
# (bench/tools/alternate_runs: one run of each per round, the order reversed
# every other round), and prints each one's median wall and CPU time beside
# cp's and the highest peak RSS of its runs. With two sizes it ends with how
# much each run grew from the smaller file to the larger, beside the growth
# of the file and of cp.
#
# Last, the search's worst case: a file of 100,000 accounts whose names are
# 255 characters long, "aAaA..." and then a letter and six digits, searched
# (with the extras on) for 127 "A" and a "U": a text of 128 characters that
# holds in part at every place of every name, but in whole only in the names
# whose letter is "u" (one in a thousand). The search runs beside the menu of
# the same file, with and without the extras, and beside cp.
#
# Usage: bench/admin_process.sh [BUILD_DIR]   (default build/bench, built as needed)
# Settings: ACCOUNTS (default "100000 1000000"; "" for none), ROUNDS (default 5),
# LONG_NAMES (accounts of the long names' file, default 100000; 0 for none).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib/account_files.sh
source bench/lib/account_files.sh
build=${1:-build/bench}
sizes=(${ACCOUNTS-100000 1000000})
rounds=${ROUNDS:-5}
long_names=${LONG_NAMES:-100000}

scripts/install-deps.sh test
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW alternate_runs durable_replace >/dev/null
exe=$(cd "$build" && pwd)/MorvaneWWW.exe
alternate=$(cd "$build" && pwd)/bench/tools/alternate_runs
replace=$(cd "$build" && pwd)/bench/tools/durable_replace

work=$(mktemp -d "${BENCH_DIR:-/tmp}/morvane-bench-XXXXXX")
before=${BEFORE_EXE:+$(realpath "$BEFORE_EXE")}
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/c/morvanewww" "$root/d/ftp"
printf '[Morvane]\r\nLocation=D:\\ftp\r\n' >"$root/c/morvanewww/morvaneWWW.ini"
file=$root/d/ftp/morvane.ini
# The same account file with the extras on: drive D is a link to the first one's.
extras=$work/extras
mkdir -p "$extras/c/morvanewww"
ln -s "$root/d" "$extras/d"
printf '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n' >"$extras/c/morvanewww/morvaneWWW.ini"

declare -A bytes
# The names of the program's runs, each beside its run with BEFORE_EXE.
program_names() {
  local name
  for name in menu edit update menu-x page-x find-x update-x; do
    printf '%s ' "$name"
    [ -z "$before" ] || printf '%s ' "$name-b"
  done
}
get="/usr/bin/env -i MORVANE_ROOT=$root REQUEST_METHOD=GET"
get_extras="/usr/bin/env -i MORVANE_ROOT=$extras REQUEST_METHOD=GET"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for accounts in "${sizes[@]}"; do
  make_file "$accounts" "$file"
  size=$(stat -c %s "$file")
  bytes[$accounts]=$size
  last=$(printf 'user%07d' "$accounts")
  middle=$(printf 'user%07d' "$((accounts / 2))")
  # One update body per round, all of the same length, each with another group.
  for ((round = 0; round < rounds; round++)); do
    printf 'UserName=%s&Enable=YES&Group=changed%06d&HomeDir=D%%3A%%5Cftp%%5Chome%%5C%s&QuotaEnable=YES' \
      "$last" "$((accounts + round))" "$last" >"$work/update.$round"
    # With the extras on (backup and audit line before the replacement), another account each round.
    printf 'UserName=%s&Enable=YES&Group=extras%06d&HomeDir=D%%3A%%5Cftp%%5Chome%%5C%s&QuotaEnable=YES' \
      "$middle" "$((accounts + round))" "$middle" >"$work/update-x.$round"
  done
  length=$(stat -c %s "$work/update.0")
  length_x=$(stat -c %s "$work/update-x.0")
  post="/usr/bin/env -i MORVANE_ROOT=$root REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080"
  post_extras="/usr/bin/env -i MORVANE_ROOT=$extras REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080"

  awk -v accounts="$accounts" -v size="$size" -v rounds="$rounds" \
    'BEGIN { printf "\naccount file: %d accounts, %d bytes (%.1f MB); %d rounds, medians\n", accounts, size, size / 1048576, rounds }'
  # The program's runs, with EXE and TAG filled in (TAG "" or "-b").
  program_runs=(
    "label=menuTAG $get QUERY_STRING= EXE"
    "label=editTAG $get QUERY_STRING=edit=$last EXE"
    "label=updateTAG $post CONTENT_LENGTH=$length EXE <$work/updateTAG.{round}"
    "label=menu-xTAG $get_extras QUERY_STRING= EXE"
    "label=page-xTAG $get_extras QUERY_STRING=page=100 EXE"
    "label=find-xTAG $get_extras QUERY_STRING=find=user00123 EXE"
    "label=update-xTAG $post_extras CONTENT_LENGTH=$length_x EXE <$work/update-xTAG.{round}"
  )
  runs=()
  for run in "${program_runs[@]}"; do
    runs+=("$(sed "s|TAG||g; s|EXE|$exe|" <<<"$run")")
    [ -z "$before" ] || runs+=("$(sed "s|TAG|-b|g; s|EXE|$before|" <<<"$run")")
  done
  if [ -n "$before" ]; then
    # Its own updates, of the same length, so that each of the two really writes.
    for ((round = 0; round < rounds; round++)); do
      sed 's/Group=changed/Group=bchange/' "$work/update.$round" >"$work/update-b.$round"
      sed 's/Group=extras/Group=bextra/' "$work/update-x.$round" >"$work/update-x-b.$round"
    done
  fi
  "$alternate" "$rounds" "label=cp $(command -v cp) $file $work/copy.ini" \
    "label=cp+sync $(command -v dd) if=$file of=$work/synced.ini bs=4M conv=fsync status=none" \
    "label=replace $replace $file $work/replaced.ini" "${runs[@]}" >"$work/times"
  read_times "$accounts" "$work/times"

  # The update really landed, and the menu lists every account.
  grep -Eq "^Group=(changed|bchange)$(printf %06d $((accounts + rounds - 1)))"$'\r'"\$" "$file" ||
    { echo "the update did not land" >&2; exit 1; }
  grep -Eq "^Group=(extras|bextra)$(printf %06d $((accounts + rounds - 1)))"$'\r'"\$" "$file" ||
    { echo "the update with the extras did not land" >&2; exit 1; }
  env -i MORVANE_ROOT="$root" REQUEST_METHOD=GET QUERY_STRING= "$exe" | grep -c 'edit=user' | grep -qx "$accounts" ||
    { echo "the menu does not list every account" >&2; exit 1; }
  env -i MORVANE_ROOT="$extras" REQUEST_METHOD=GET QUERY_STRING=find=user00123 "$exe" |
    grep -q "^<P>100 of $accounts accounts have" || { echo "the search does not find its 100 accounts" >&2; exit 1; }
  env -i MORVANE_ROOT="$extras" REQUEST_METHOD=GET QUERY_STRING= "$exe" | grep -q "^<P>$accounts accounts.</P>"$'\r'"\$" ||
    { echo "the menu with the extras does not count every account" >&2; exit 1; }

  print_times "$accounts" "$size" cp cp cp+sync replace $(program_names)
  rm -f "$work/copy.ini" "$work/synced.ini" "$work/replaced.ini"
done

if [ "${#sizes[@]}" -ge 2 ]; then
  small=${sizes[0]}
  large=${sizes[${#sizes[@]} - 1]}
  print_growth "$small" "$large" "${bytes[$small]}" "${bytes[$large]}" cp cp+sync replace $(program_names)
fi

if [ "$long_names" -gt 0 ]; then
  # Names of 255 characters: 248 of "aAaA...", then "u" for one account in a
  # thousand and "v" for the others, then six digits.
  awk -v n="$long_names" 'BEGIN {
    stem = ""
    for (i = 0; i < 124; i++) stem = stem "aA"
    for (i = 1; i <= n; i++) {
      printf "[USER=%s%s%06d]\r\n", stem, (i % 1000 == 0 ? "u" : "v"), i
      printf "Password=$y$j9T$Qm9vYmFyYmF6cXV4$%043d\r\nEnable=YES\r\nGroup=group%03d\r\n", i, i % 100
    }
  }' >"$file"
  sync "$file"
  size=$(stat -c %s "$file")
  find=$(printf 'A%.0s' $(seq 127))U
  awk -v accounts="$long_names" -v size="$size" -v rounds="$rounds" \
    'BEGIN { printf "\nlong names: %d accounts of 255 characters, %d bytes (%.1f MB), a search text of 128; %d rounds, medians\n", accounts, size, size / 1048576, rounds }'
  "$alternate" "$rounds" "label=cp $(command -v cp) $file $work/copy.ini" \
    "label=menu $get QUERY_STRING= $exe" \
    "label=menu-x $get_extras QUERY_STRING= $exe" \
    "label=find-x $get_extras QUERY_STRING=find=$find $exe" >"$work/times"
  read_times long "$work/times"
  env -i MORVANE_ROOT="$extras" REQUEST_METHOD=GET QUERY_STRING="find=$find" "$exe" |
    grep -q "^<P>$((long_names / 1000)) of $long_names accounts have" ||
    { echo "the search of the long names does not find its $((long_names / 1000)) accounts" >&2; exit 1; }
  print_times long "$size" cp cp menu menu-x find-x
  rm -f "$work/copy.ini"
fi
