#!/usr/bin/env bash
# Whole-process costs of the command line (morvane-accounts) on large account
# files, with the extras on (a backup and audit lines for every change), each
# beside its floor in the same rounds (bench/tools/alternate_runs: one run of
# each per round, the order reversed every other round):
#   list, export (CSV to a file)       beside cp of the account file
#   import of 1,000 changed accounts   beside durable_replace of the file (copy
#     (another Group each round)       beside it, flush, rename, flush the
#                                      folder: the least a change's write costs)
#   set of one account's Group         beside the page's update of one account
#                                      (a script's post, backed up and recorded)
# on 100,000 and 1,000,000 accounts (about 50 MB and 500 MB); import and set on
# each size too. With two sizes it ends with each run's growth.
#
# Usage: bench/accounts_process.sh [BUILD_DIR]   (default build/bench, built as needed)
# Settings: ACCOUNTS (default "100000 1000000"), ROUNDS (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib/account_files.sh
source bench/lib/account_files.sh
build=${1:-build/bench}
sizes=(${ACCOUNTS-100000 1000000})
rounds=${ROUNDS:-5}

scripts/install-deps.sh test
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j2 --target MorvaneWWW morvane-accounts alternate_runs durable_replace >/dev/null
built=$(cd "$build" && pwd)
exe=$built/MorvaneWWW.exe
cli=$built/morvane-accounts
alternate=$built/bench/tools/alternate_runs
replace=$built/bench/tools/durable_replace

work=$(mktemp -d "${BENCH_DIR:-/tmp}/morvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/c/morvanewww" "$root/d/ftp"
printf '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n' >"$root/c/morvanewww/morvaneWWW.ini"
file=$root/d/ftp/morvane.ini
run="/usr/bin/env -i MORVANE_ROOT=$root"
post="$run REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080"

declare -A bytes
names=(list export import set update-x)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for accounts in "${sizes[@]}"; do
  make_file "$accounts" "$file"
  size=$(stat -c %s "$file")
  bytes[$accounts]=$size
  middle=$(printf 'user%07d' "$((accounts / 2))")
  last=$(printf 'user%07d' "$accounts")
  for ((round = 0; round < rounds; round++)); do
    # 1,000 accounts spread over the file, each with another group every round.
    awk -v n="$accounts" -v round="$round" 'BEGIN {
      printf "UserName,Group\r\n"
      for (i = 1; i <= 1000; i++) printf "user%07d,import%02d\r\n", int(i * n / 1000) - 1, round
    }' >"$work/import.$round.csv"
    # The page's update of one account (as bench/admin_process.sh posts it), another group each round.
    printf 'UserName=%s&Enable=YES&Group=page%02d&HomeDir=D%%3A%%5Cftp%%5Chome%%5C%s&QuotaEnable=YES' \
      "$last" "$round" "$last" >"$work/update.$round"
  done
  awk -v accounts="$accounts" -v size="$size" -v rounds="$rounds" \
    'BEGIN { printf "\naccount file: %d accounts, %d bytes (%.1f MB); %d rounds, medians\n", accounts, size, size / 1048576, rounds }'
  "$alternate" "$rounds" \
    "label=cp $(command -v cp) $file $work/copy.ini" \
    "label=replace $replace $file $work/replaced.ini" \
    "label=list $run $cli list >$work/list.txt" \
    "label=export $run $cli export --output $work/export.csv" \
    "label=import $run $cli import $work/import.{round}.csv" \
    "label=set $run $cli set $middle Group=set{round}" \
    "label=update-x $post CONTENT_LENGTH=$(stat -c %s "$work/update.0") $exe <$work/update.{round}" >"$work/times"
  read_times "$accounts" "$work/times"

  # Each run did its work.
  [ "$(wc -l <"$work/list.txt")" = "$accounts" ] || { echo "list does not list every account" >&2; exit 1; }
  [ "$(wc -l <"$work/export.csv")" = "$((accounts + 1))" ] || { echo "export does not export every account" >&2; exit 1; }
  [ "$(grep -c "^Group=import$(printf %02d $((rounds - 1)))"$'\r'"\$" "$file")" = 1000 ] ||
    { echo "the import did not land" >&2; exit 1; }
  grep -q "^Group=set$((rounds - 1))"$'\r'"\$" "$file" || { echo "set did not land" >&2; exit 1; }

  print_times "$accounts" "$size" cp cp list export
  print_times "$accounts" "$size" replace replace import
  print_times "$accounts" "$size" update-x set
  rm -f "$work"/copy.ini "$work"/replaced.ini "$work"/list.txt "$work"/export.csv "$root"/d/ftp/*.bak
done

if [ "${#sizes[@]}" -ge 2 ]; then
  small=${sizes[0]}
  large=${sizes[${#sizes[@]} - 1]}
  print_growth "$small" "$large" "${bytes[$small]}" "${bytes[$large]}" cp replace "${names[@]}"
fi
