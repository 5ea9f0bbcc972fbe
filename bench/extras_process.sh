#!/usr/bin/env bash
# Whole-process costs of the extras' menu and its changes of many accounts on
# large account files (Extras=YES), each beside its floor in the same rounds
# (bench/tools/alternate_runs: one run of each per round, the order reversed
# every other round):
#   menu-x     the menu's first page                      beside cp of the account file
#   find-x     a search (find=user00123, 100 accounts)    beside cp
#   filter-x   a filtered page (show=enabled, page 100)   beside cp
#   size-x     the last page of 50 (size=50)              beside cp
#   confirm-x  the confirmation of a change of 500 ticked
#              accounts spread over the file              beside cp
#   apply-x    that change confirmed (500 accounts
#              disabled, another 500 each round: one
#              replacement, a backup, 500 audit lines)    beside durable_replace of the file
#                                                         (bench/tools/durable_replace)
# on 100,000 and 1,000,000 accounts (about 50 MB and 500 MB), with each run's
# highest peak RSS; with two sizes it ends with each run's growth. The goals:
# every run under 16 MiB of peak RSS at 1,000,000 accounts; at 100,000 the
# menu, search, filtered page and confirmation at most 1.5 times cp, the
# change at most 1.5 times durable_replace; from 100,000 to 1,000,000 each
# growing at most 10.5 times.
#
# Usage: bench/extras_process.sh [BUILD_DIR]   (default build/bench, built as needed)
# Settings: ACCOUNTS (default "100000 1000000"; at least 10,500 each), ROUNDS
# (default 5, at most 20: each round disables 500 accounts of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib/account_files.sh
source bench/lib/account_files.sh
build=${1:-build/bench}
sizes=(${ACCOUNTS-100000 1000000})
rounds=${ROUNDS:-5}
[ "$rounds" -le 20 ] || { echo "ROUNDS: at most 20" >&2; exit 2; }

scripts/install-deps.sh test
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW alternate_runs durable_replace >/dev/null
built=$(cd "$build" && pwd)
exe=$built/MorvaneWWW.exe
alternate=$built/bench/tools/alternate_runs
replace=$built/bench/tools/durable_replace

work=$(mktemp -d "${BENCH_DIR:-/tmp}/morvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/c/morvanewww" "$root/d/ftp"
printf '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n' >"$root/c/morvanewww/morvaneWWW.ini"
file=$root/d/ftp/morvane.ini
get="/usr/bin/env -i MORVANE_ROOT=$root REQUEST_METHOD=GET"
post="/usr/bin/env -i MORVANE_ROOT=$root REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080"

# ticked ACCOUNTS ROUND: the fields of 500 ticked accounts spread over the
# file, another 500 for each round (ROUND -1: those of the confirmation run).
ticked() {
  awk -v n="$1" -v round="$2" 'BEGIN {
    for (i = 1; i <= 500; i++) printf "&Account%d=user%07d", i, int((i - 1) * n / 500) + 1 + (round + 1)
  }'
}

declare -A bytes
names=(menu-x find-x filter-x size-x confirm-x apply-x)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for accounts in "${sizes[@]}"; do
  make_file "$accounts" "$file"
  size=$(stat -c %s "$file")
  bytes[$accounts]=$size
  # The confirmation timed, and each round's change: its confirmation made
  # now (the accounts of each round are the round's own, so that their
  # versions still hold when the round comes), posted back as the browser would.
  printf '_charset_=UTF-8&Action=bulk-preview&Scope=ticked&Operation=disable%s' "$(ticked "$accounts" -1)" >"$work/confirm"
  for ((round = 0; round < rounds; round++)); do
    printf '_charset_=UTF-8&Action=bulk-preview&Scope=ticked&Operation=disable%s' "$(ticked "$accounts" "$round")" >"$work/ask"
    $post CONTENT_LENGTH="$(stat -c %s "$work/ask")" "$exe" <"$work/ask" >"$work/confirmation"
    {
      printf '_charset_=UTF-8&Action=bulk&Operation=disable'
      grep -o 'NAME="\(Account\|Version\)[0-9]*" VALUE="[^"]*"' "$work/confirmation" | sed 's/NAME="\([^"]*\)" VALUE="\([^"]*\)"/\&\1=\2/' | tr -d '\n'
    } >"$work/apply.$round"
    [ "$(grep -o '&Version' "$work/apply.$round" | wc -l)" = 500 ] || { echo "the confirmation does not list 500 accounts" >&2; exit 1; }
  done
  last_page=$(((accounts + 49) / 50))

  awk -v accounts="$accounts" -v size="$size" -v rounds="$rounds" \
    'BEGIN { printf "\naccount file: %d accounts, %d bytes (%.1f MB); %d rounds, medians\n", accounts, size, size / 1048576, rounds }'
  "$alternate" "$rounds" \
    "label=cp $(command -v cp) $file $work/copy.ini" \
    "label=replace $replace $file $work/replaced.ini" \
    "label=menu-x $get QUERY_STRING= $exe" \
    "label=find-x $get QUERY_STRING=find=user00123 $exe" \
    "label=filter-x $get QUERY_STRING=show=enabled&page=100 $exe" \
    "label=size-x $get QUERY_STRING=size=50&page=$last_page $exe" \
    "label=confirm-x $post CONTENT_LENGTH=$(stat -c %s "$work/confirm") $exe <$work/confirm" \
    "label=apply-x $post CONTENT_LENGTH=$(stat -c %s "$work/apply.0") $exe <$work/apply.{round}" >"$work/times"
  read_times "$accounts" "$work/times"

  # Each run did its work.
  env -i MORVANE_ROOT="$root" REQUEST_METHOD=GET QUERY_STRING= "$exe" | grep -q "^<P>$accounts accounts.</P>"$'\r'"\$" ||
    { echo "the menu does not count every account" >&2; exit 1; }
  env -i MORVANE_ROOT="$root" REQUEST_METHOD=GET QUERY_STRING=find=user00123 "$exe" |
    grep -q "^<P>100 of $accounts accounts have" || { echo "the search does not find its 100 accounts" >&2; exit 1; }
  [ "$(grep -c "^Enable=NO"$'\r'"\$" "$file")" = $((500 * rounds)) ] || { echo "the changes did not land" >&2; exit 1; }

  print_times "$accounts" "$size" cp cp menu-x find-x filter-x size-x confirm-x
  print_times "$accounts" "$size" replace replace apply-x
  rm -f "$work/copy.ini" "$work/replaced.ini" "$root"/d/ftp/*.bak "$root/c/morvanewww/audit.log"*
done

if [ "${#sizes[@]}" -ge 2 ]; then
  small=${sizes[0]}
  large=${sizes[${#sizes[@]} - 1]}
  print_growth "$small" "$large" "${bytes[$small]}" "${bytes[$large]}" cp replace "${names[@]}"
fi
