#!/usr/bin/env bash
# MorvaneWWW under load and faults:
#   1. through lighttpd: 50 updates of distinct accounts, each with its own
#      password, and 20 updates of one shared account, all posted at once,
#      with menus requested meanwhile;
#   1b. updates whose client gives up at random moments (lighttpd then stops the program);
#   2. full disk and read-only account folder (tmpfs mounts; skipped when
#      mounting is impossible), then a new account file under a careless umask;
#   3. updates killed with SIGKILL at random moments, run after run;
#   4. a killed update whose password program answers after the next update began.
#
# Usage: stress_test.sh BUILD_DIR   (MorvaneWWW.exe, tools/makepass, tests/checkpass)
# Settings: CRASH_RUNS (default 200) is how many killed runs the crash loop
# makes; CRASH_SECONDS (default 600, about a minute is usual) only stops a loop
# that no longer makes progress, which then fails.
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../server/server_lib.sh"
source "$here/stress_lib.sh"
source "$here/../support/checks.sh"

crash_runs=${CRASH_RUNS:-200}
crash_seconds=${CRASH_SECONDS:-600}

work=$(mktemp -d /tmp/morvane-stress-XXXXXX)
chmod go+x "$work" # the data folder inside must be reachable by the server's user
mounted=()
cleanup() {
  local point
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || true; done
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

profile_temps() { find "$1" -maxdepth 1 -name 'morvane.ini.*.tmp' | wc -l; }
exchange_files() { find "$1" -maxdepth 1 \( -name clear.txt -o -name 'encrypt.*' \) | wc -l; }

# ---------------------------------------------------------------------------
echo "== 1. a burst of updates and menus through lighttpd"
# A careless umask in the server's environment must not make account files world-writable (section 2).
saved_umask=$(umask)
umask 000
start_server "$build"
umask "$saved_umask"
exe="$SERVER_URL/cgi-bin/secure/MorvaneWWW.exe"
ftp="$SERVER_DATA/root/d/ftp"
accounts="$ftp/morvane.ini"
exchange="$SERVER_DATA/root/c/morvanewww"

for n in $(seq -w 1 25); do account_section "old$n" "before-old$n" "x"; done >>"$accounts"
account_section shared before-shared x >>"$accounts"
before_names=$(menu_names <(curl -s -u "$SERVER_USER:$SERVER_PASSWORD" "$exe"))
check "the menu before the burst lists the 29 accounts" test "$(wc -l <<<"$before_names")" = 29

distinct=()
for n in $(seq -w 1 25); do distinct+=("old$n" "new$n"); done
jobs_list=()
for name in "${distinct[@]}"; do jobs_list+=("$name:$name:pw-$name"); done
for n in $(seq 1 20); do jobs_list+=("shared:s$n:pw-s$n"); done
# Interleave the shared account's updates with the others.
mapfile -t jobs_list < <(printf '%s\n' "${jobs_list[@]}" | shuf)

menu_lane() { # menu_lane LANE: menus one after another while the burst lasts (at most 40)
  local n
  for n in $(seq 1 40); do
    [ -e "$work/burst.done" ] && break
    curl -s --max-time 60 -u "$SERVER_USER:$SERVER_PASSWORD" -o "$work/menu.$1.$n" -w '%{http_code}' "$exe" \
      >"$work/menu.$1.$n.code" || true
  done
}
lanes=()
for lane in 1 2 3; do menu_lane "$lane" & lanes+=($!); done

started=$(now_ms)
posts=()
for n in "${!jobs_list[@]}"; do
  IFS=: read -r name tag password <<<"${jobs_list[$n]}"
  curl -s --max-time 90 -u "$SERVER_USER:$SERVER_PASSWORD" -H "Origin: $SERVER_URL" --data-raw "$(form_body "$name" "$tag" "$password")" \
    -o "$work/post.$n" -w '%{http_code}' "$exe" >"$work/post.$n.code" &
  posts+=($!)
done
for pid in "${posts[@]}"; do wait "$pid" || true; done
touch "$work/burst.done"
for pid in "${lanes[@]}"; do wait "$pid" || true; done
echo "      ${#jobs_list[@]} updates answered in $(( $(now_ms) - started )) ms"

answered=0
for n in "${!jobs_list[@]}"; do
  if [ "$(cat "$work/post.$n.code")" = 200 ] && grep -q '<h1>Add/Update is complete</h1>' "$work/post.$n"; then
    answered=$((answered + 1))
  else
    fail "update ${jobs_list[$n]} answered $(cat "$work/post.$n.code"): $(head -c 300 "$work/post.$n")"
  fi
done
check "all ${#jobs_list[@]} concurrent updates confirmed" test "$answered" = "${#jobs_list[@]}"

count=$(section_count "$accounts") || { echo "$count"; count=bad; }
check "the account file parses, with 54 accounts (29 before, 25 new)" test "$count" = 54

whole=0
own=0
for n in "${!distinct[@]}"; do
  name=${distinct[$n]}
  other=${distinct[$(( (n + 1) % ${#distinct[@]} ))]}
  if [ "$(section_keys "$accounts" "$name")" = "$(expected_keys "$name")" ]; then
    whole=$((whole + 1))
  else
    fail "account $name is not as submitted"
  fi
  hash=$(password_of "$accounts" "$name")
  if checkpass "$hash" "pw-$name" && ! checkpass "$hash" "pw-$other"; then
    own=$((own + 1))
  else
    fail "account $name does not hold the hash of its own password"
  fi
done
check "every one of the 50 distinct accounts is whole" test "$whole" = 50
check "each of the 50 concurrent password updates stored its own password, and no other" test "$own" = 50

shared_now=$(section_keys "$accounts" shared)
winner=
for n in $(seq 1 20); do
  if [ "$shared_now" = "$(expected_keys "s$n")" ]; then winner=$n; fi
done
check "the shared account holds exactly one of the 20 submissions whole (s${winner:-?})" test -n "$winner"
check "  with that submission's password" checkpass "$(password_of "$accounts" shared)" "pw-s${winner:-0}"
check "  and one section only" test "$(grep -ci '^\[USER=shared\]' "$accounts")" = 1

menus=0
complete=0
allowed=$(printf '%s\n' "$before_names" "${distinct[@]}" | sort -u)
for code in "$work"/menu.*.code; do
  menu=${code%.code}
  menus=$((menus + 1))
  if [ "$(cat "$code")" != 200 ]; then fail "a menu answered $(cat "$code")"; continue; fi
  if ! names=$(menu_names "$menu"); then fail "a menu did not parse: $names"; continue; fi
  missing=$(comm -23 <(sort <<<"$before_names") <(sort <<<"$names"))
  unknown=$(comm -13 <(echo "$allowed") <(sort <<<"$names"))
  if [ -n "$missing" ] || [ -n "$unknown" ]; then
    fail "a menu lacked [$missing] or listed unknown [$unknown]"
  else
    complete=$((complete + 1))
  fi
done
check "all $menus menus requested during the burst parse and list every earlier account" test "$complete" = "$menus" -a "$menus" -gt 0
check "no temporary file and no exchange file left" test "$(profile_temps "$ftp")$(exchange_files "$exchange")" = 00
audit_actions=$(cut -f4 "$exchange/audit.log" | sort | uniq -c | awk '{ printf "%s%s=%s", sep, $2, $1; sep = " " }')
check "the audit log holds one line for each of the ${#jobs_list[@]} updates: 25 adds, 45 edits ($audit_actions)" \
  test "$audit_actions" = "add=25 edit=45"
check "  each of six fields ending in CR LF" \
  test "$(awk -F '\t' 'NF != 6 || !/\r$/' "$exchange/audit.log" | wc -l)" = 0
check "only the newest 20 backups of the account file are kept" test "$(ls "$ftp" | grep -c '\.bak$')" = 20
burst_requests=$(( ${#jobs_list[@]} + menus ))

# ---------------------------------------------------------------------------
echo "== 1b. updates abandoned by their client at random moments"
# settle: waits (at most 10 s) until lighttpd has no program running.
settle() {
  local n
  for n in $(seq 1 200); do
    pgrep -P "$SERVER_PID" >/dev/null || return 0
    sleep 0.05
  done
  return 1
}
abandoned=0
kept=0
changed=0
for n in $(seq 1 30); do
  name=old$(printf '%02d' $(( n % 25 + 1 )))
  cp "$accounts" "$work/before.ini"
  before_keys=$(section_keys "$work/before.ini" "$name")
  before_password=$(password_of "$work/before.ini" "$name")
  if ! curl -s --max-time "0.$(printf '%03d' $(( RANDOM % 400 + 1 )))" -u "$SERVER_USER:$SERVER_PASSWORD" \
       -H "Origin: $SERVER_URL" --data-raw "$(form_body "$name" "gone$n" "pw-gone$n")" -o /dev/null "$exe"; then
    abandoned=$((abandoned + 1))
  fi
  settle || { fail "the program of abandoned update $n still runs after 10 s"; break; }
  now_keys=$(section_keys "$accounts" "$name")
  if ! now_sections=$(section_count "$accounts"); then
    fail "after abandoned update $n the account file does not parse: $now_sections"; break
  elif ! cmp -s <(without_section "$work/before.ini" "$name") <(without_section "$accounts" "$name"); then
    fail "abandoned update $n changed other accounts"; break
  elif [ "$now_keys" = "$before_keys" ] && [ "$(password_of "$accounts" "$name")" = "$before_password" ]; then
    kept=$((kept + 1))
  elif [ "$now_keys" = "$(expected_keys "gone$n")" ] && checkpass "$(password_of "$accounts" "$name")" "pw-gone$n"; then
    changed=$((changed + 1))
  else
    fail "abandoned update $n left $name neither as before nor as submitted"; break
  fi
done
echo "      $abandoned of 30 updates abandoned by the client: $kept accounts as before, $changed as submitted"
check "30 updates abandoned at random moments each left every account whole" test $((kept + changed)) = 30
page=$(curl -s --max-time 60 -u "$SERVER_USER:$SERVER_PASSWORD" -H "Origin: $SERVER_URL" --data-raw "$(form_body old01 settled pw-settled)" "$exe")
check "the next update goes through" grep -q 'Add/Update is complete' <<<"$page"
check "  and leaves no temporary file and no exchange file behind" \
  test "$(profile_temps "$ftp")$(exchange_files "$exchange")" = 00

# ---------------------------------------------------------------------------
echo "== 2. a full disk and a read-only account folder"
# post_update NAME TAG: posts an update with a password through the server; prints the page.
post_update() { curl -s --max-time 60 -u "$SERVER_USER:$SERVER_PASSWORD" -H "Origin: $SERVER_URL" --data-raw "$(form_body "$1" "$2" "pw-$2")" "$exe"; }
error_page() { grep -q '<h1>Error in ' <<<"$1" && grep -q '<b>Error info:</b>' <<<"$1"; }

# mount_tmpfs SIZE: mounts a tmpfs over the account folder holding its account
# file (not the backups the burst left, which would not fit); false when impossible.
mount_tmpfs() {
  rm -rf "$work/ftp.saved"
  cp -a "$accounts" "$work/ftp.saved"
  mount -t tmpfs -o "size=$1,mode=0755,uid=$(stat -c %u "$ftp"),gid=$(stat -c %g "$ftp")" morvane-stress "$ftp" \
    2>"$work/mount.err" || return 1
  mounted+=("$ftp")
  cp -a "$work/ftp.saved" "$accounts"
}
unmount_tmpfs() { umount "$ftp"; mounted=(); }

if [ "$(id -u)" != 0 ]; then
  echo "SKIP  full disk and read-only folder: mounting a tmpfs needs root"
elif ! mount_tmpfs 512k; then
  echo "SKIP  full disk and read-only folder: cannot mount a tmpfs here ($(cat "$work/mount.err"))"
else
  # Fill the disk to the brim: the account file is there, its replacement cannot be.
  dd if=/dev/zero of="$ftp/filler" bs=4k 2>/dev/null || true
  before=$(cat "$accounts")
  page=$(post_update old01 full)
  check "full disk: the update ends with the error page" error_page "$page"
  check "  and the account file is unchanged" test "$(cat "$accounts")" = "$before"
  check "  and no temporary file or exchange file is left" \
    test "$(profile_temps "$ftp")$(exchange_files "$exchange")" = 00
  unmount_tmpfs

  mount_tmpfs 512k
  mount -o remount,ro "$ftp"
  page=$(post_update old01 readonly)
  check "read-only account folder: the update ends with the error page" error_page "$page"
  check "  and the account file is unchanged" test "$(cat "$accounts")" = "$before"
  check "  and no exchange file is left" test "$(exchange_files "$exchange")" = 0
  unmount_tmpfs

  page=$(post_update old01 after)
  check "back on the real folder, the same update goes through" grep -q 'Add/Update is complete' <<<"$page"
  check "  whole" test "$(section_keys "$accounts" old01)" = "$(expected_keys after)"
fi

# The server was started with umask 000; a new account file must still not be writable by others.
rm -f "$accounts"
page=$(post_update first umask)
check "a new account file made under umask 000 is recorded" grep -q 'Add/Update is complete' <<<"$page"
mode=$(stat -c %a "$accounts")
check "  and is not writable by group or others (mode $mode)" test $(( 8#$mode & 8#022 )) = 0
stop_server

# ---------------------------------------------------------------------------
echo "== 3. updates killed at random moments"
data="$work/crash"
"$here/../../scripts/prepare-data.sh" "$data" "$build" 8080 >/dev/null
root="$data/root"
cgi="$root/c/inetpub/wwwroot/cgi-bin/secure/MorvaneWWW.exe"
ftp="$root/d/ftp"
accounts="$ftp/morvane.ini"
exchange="$root/c/morvanewww"
# Big enough that writing it takes a while: 2,000 accounts of 26 keys.
awk 'BEGIN {
  split("Enable Group HomeDir LoginMesFile HideHidden RelPaths AlwaysAllowLogin OneLoginPerIP RatiosEnable Ratios RatioUp RatioDown RatiosCredit QuotaEnable QuotaMaxCurrent Access1 Access2 Access3 Access4 Access5 Access6 Access7 Access8 Access9 Access10", keys, " ")
  for (n = 1; n <= 2000; n++) {
    printf "[USER=acct%d]\r\nEnable=seed.Enable\r\nPassword=x\r\n", n
    for (k = 2; k <= 25; k++) printf "%s=seed.%s\r\n", keys[k], keys[k]
  }
}' >"$accounts"

# run_cgi BODY_FILE OUTPUT: starts the program as lighttpd would, in the background; sets cgi_pid.
run_cgi() {
  env -i MORVANE_ROOT="$root" REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
    CONTENT_LENGTH="$(stat -c %s "$1")" SCRIPT_NAME=/cgi-bin/secure/MorvaneWWW.exe SERVER_PORT=8080 \
    HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080 "$cgi" <"$1" >"$2" 2>/dev/null &
  cgi_pid=$!
}

# How long an uncut update takes, with a password and without: kills fall
# anywhere from the start to a little after the end.
uncut_ms() { # uncut_ms PASSWORD: the slowest of three uncut updates, in ms
  local n started took slowest=0
  for n in 1 2 3; do
    form_body acct1 "calibrate$n" "$1" >"$work/body"
    started=$(now_ms)
    run_cgi "$work/body" "$work/out"
    wait "$cgi_pid" || true
    took=$(( $(now_ms) - started ))
    [ "$took" -gt "$slowest" ] && slowest=$took
  done
  echo "$slowest"
}
window_with=$(( $(uncut_ms pw) * 11 / 10 + 1 ))
window_without=$(( $(uncut_ms "") * 11 / 10 + 1 ))
echo "      kills fall within 0-$window_with ms of an update with a password, 0-$window_without ms without"

runs=0
crash_failed=0
kept_before=0
reached_after=0
temps_left=0
loop_started=$(now_ms)
sections=$(section_count "$accounts")
while [ "$runs" -lt "$crash_runs" ] && [ $(( $(now_ms) - loop_started )) -lt $(( crash_seconds * 1000 )) ]; do
  runs=$((runs + 1))
  if [ $((runs % 8)) = 0 ]; then name="fresh$runs"; else name="acct$(( (runs % 40) + 1 ))"; fi
  tag="r$runs"
  password=
  [ $((runs % 2)) = 1 ] && password="pw$runs"
  form_body "$name" "$tag" "$password" >"$work/body"
  cp "$accounts" "$work/before.ini"
  before_keys=$(section_keys "$work/before.ini" "$name")
  before_password=$(password_of "$work/before.ini" "$name")

  delay=$(( RANDOM * 32768 + RANDOM ))
  if [ -n "$password" ]; then delay=$(( delay % window_with )); else delay=$(( delay % window_without )); fi
  rm -f "$work/out" # a run killed before it opened its output leaves none
  run_cgi "$work/body" "$work/out"
  [ "$delay" -gt 0 ] && sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -KILL "$cgi_pid" 2>/dev/null || true
  wait "$cgi_pid" 2>/dev/null || true

  problem=
  if ! now_sections=$(section_count "$accounts"); then
    problem="the account file does not parse: $now_sections"
  elif ! cmp -s <(without_section "$work/before.ini" "$name") <(without_section "$accounts" "$name"); then
    problem="other accounts changed"
  else
    now_keys=$(section_keys "$accounts" "$name")
    now_password=$(password_of "$accounts" "$name")
    if [ "$now_keys" = "$before_keys" ] && [ "$now_password" = "$before_password" ] &&
       [ "$now_sections" = "$sections" ]; then
      kept_before=$((kept_before + 1))
      if grep -qs 'Add/Update is complete' "$work/out"; then problem="confirmed, yet the account is as before"; fi
    elif [ "$now_keys" = "$(expected_keys "$tag")" ]; then
      reached_after=$((reached_after + 1))
      sections=$now_sections
      if [ -n "$password" ]; then
        checkpass "$now_password" "$password" || problem="the account holds the hash of another password"
      elif [ "$now_password" != "$before_password" ]; then
        problem="the password changed in an update without one"
      fi
    else
      problem="the account is neither as before nor as submitted"
    fi
  fi
  temps=$(profile_temps "$ftp")
  [ "$temps" -gt 0 ] && temps_left=$((temps_left + 1))
  [ "$temps" -le 1 ] || problem+=" $temps temporary files piled up"
  if [ -n "$problem" ]; then
    fail "run $runs ($name, killed after $delay ms): $problem"
    crash_failed=1
    diff <(section_keys "$work/before.ini" "$name") <(section_keys "$accounts" "$name") | head -20 || true
    break
  fi
done
took=$(( $(now_ms) - loop_started ))
echo "      $runs runs in $took ms: $kept_before killed before the replacement, $reached_after after it;"
echo "      $temps_left left a temporary file behind for the next one to clear"
check "$runs killed runs (at least $crash_runs within $crash_seconds s) each left every account whole" \
  test "$runs" -ge "$crash_runs" -a "$crash_failed" = 0

# The next uncut update clears what the killed ones left.
sleep 0.5 # the password programs of killed runs finish on their own
form_body acct1 final "pw-final" >"$work/body"
run_cgi "$work/body" "$work/out"
wait "$cgi_pid" || true
check "the next uncut update goes through" grep -q 'Add/Update is complete' "$work/out"
check "  whole" sh -c '[ "$1" = "$2" ]' _ "$(section_keys "$accounts" acct1)" "$(expected_keys final)"
check "  with its own password" checkpass "$(password_of "$accounts" acct1)" pw-final
check "  and leaves no temporary file and no exchange file" \
  test "$(profile_temps "$ftp")$(exchange_files "$exchange")" = 00
crash_survived=$runs

# ---------------------------------------------------------------------------
echo "== 4. a killed update's password program answers late"
# A password program that reads clear.txt at once but answers only 0.6 s later.
cat >"$exchange/makepass.pif" <<EOF
#!/bin/sh
private=\$(/bin/mktemp -d)
/bin/cp clear.txt "\$private/clear.txt"
/bin/sleep 0.6
cd "\$private" && "$build/tools/makepass" && /bin/mv encrypt.txt "$exchange/encrypt.txt"
/bin/rm -rf "\$private"
EOF
chmod 0755 "$exchange/makepass.pif"
form_body acct2 killed "pw-killed" >"$work/body"
run_cgi "$work/body" "$work/out"
for n in $(seq 1 200); do [ -e "$exchange/clear.txt" ] && break; sleep 0.01; done
sleep 0.1 # the program has read the password
kill -KILL "$cgi_pid" 2>/dev/null || true
wait "$cgi_pid" 2>/dev/null || true
form_body acct2 next "pw-next" >"$work/body"
run_cgi "$work/body" "$work/out"
wait "$cgi_pid" || true
hash=$(password_of "$accounts" acct2)
check "the next update goes through" grep -q 'Add/Update is complete' "$work/out"
check "  storing the hash of its own password" checkpass "$hash" pw-next
check "  not the killed update's" sh -c '! printf "pw-killed\n" | "$1" "$2" >/dev/null 2>&1' _ "$build/tests/checkpass" "$hash"

# ---------------------------------------------------------------------------
echo "== 5. edits and deletions of one account from the same page, at once"
start_server "$build"
exe="$SERVER_URL/cgi-bin/secure/MorvaneWWW.exe"
accounts="$SERVER_DATA/root/d/ftp/morvane.ini"
exchange="$SERVER_DATA/root/c/morvanewww"
get() { curl -s --max-time 60 -u "$SERVER_USER:$SERVER_PASSWORD" "$exe?$1"; }
# hidden_fields PAGE: the page's hidden inputs as an url-encoded body (their values need no encoding here).
hidden_fields() { sed -n 's/.*<INPUT TYPE="hidden" NAME="\([^"]*\)" VALUE="\([^"]*\)">.*/\1=\2/p' <<<"$1" | paste -sd'&'; }
choices="Enable=YES&HideHidden=NO&RelPaths=NO&AlwaysAllowLogin=NO&OneLoginPerIP=NO&RatiosEnable=NO&QuotaEnable=NO"
contest_rounds=8
edits_won=0
deletes_won=0
for round in $(seq 1 $contest_rounds); do
  name=contested$round
  printf '[USER=%s]\r\nGroup=before\r\n' "$name" >>"$accounts"
  edit_page=$(get "edit=$name")
  delete_page=$(get "delete=$name")
  lines_before=$( { cat "$exchange/audit.log" 2>/dev/null || true; } | wc -l)
  posts=()
  for n in $(seq 1 8); do
    body="$(hidden_fields "$edit_page")&$choices&Group=edit$n"
    [ $((n % 2)) = 0 ] && body+="&Password=pw$n&PasswordAgain=pw$n"
    curl -s --max-time 90 -u "$SERVER_USER:$SERVER_PASSWORD" -H "Origin: $SERVER_URL" --data-raw "$body" \
      -o "$work/contest.edit.$n" "$exe" &
    posts+=($!)
    curl -s --max-time 90 -u "$SERVER_USER:$SERVER_PASSWORD" -H "Origin: $SERVER_URL" \
      --data-raw "$(hidden_fields "$delete_page")" -o "$work/contest.delete.$n" "$exe" &
    posts+=($!)
  done
  for pid in "${posts[@]}"; do wait "$pid" || true; done
  won=$(cat "$work"/contest.* | grep -c -e '<h1>Morvane WWW --- Account Changed</h1>' -e '<h1>Morvane WWW --- Account Deleted</h1>' || true)
  stale=$(cat "$work"/contest.* | grep -c '<h1>Morvane WWW --- Not Saved</h1>' || true)
  if [ "$won" != 1 ] || [ "$stale" != 15 ]; then
    fail "round $round: $won changes went through and $stale were refused as stale, not 1 and 15"; break
  fi
  if ! count=$(section_count "$accounts"); then fail "round $round: the account file does not parse: $count"; break; fi
  if grep -q 'Account Deleted' "$work"/contest.delete.*; then
    deletes_won=$((deletes_won + 1))
    [ -z "$(section_keys "$accounts" "$name")" ] || { fail "round $round: a deletion won, yet $name is there"; break; }
  else
    winner=$(grep -l 'Account Changed' "$work"/contest.edit.*); winner=${winner##*.}
    edits_won=$((edits_won + 1))
    [ "$(section_keys "$accounts" "$name")" = "Group=edit$winner" ] ||
      { fail "round $round: edit $winner won, yet $name holds $(section_keys "$accounts" "$name")"; break; }
  fi
  [ $(( $(wc -l <"$exchange/audit.log") - lines_before )) = 1 ] || { fail "round $round: not one audit line"; break; }
  rm -f "$work"/contest.*
done
check "$contest_rounds rounds of 8 edits and 8 deletions of one account at once: one went through each time ($edits_won edits, $deletes_won deletions), the others were refused as stale" \
  test $((edits_won + deletes_won)) = $contest_rounds
check "  leaving no temporary file and no exchange file" \
  test "$(profile_temps "$SERVER_DATA/root/d/ftp")$(exchange_files "$exchange")" = 00
stop_server

echo
echo "figures: $burst_requests concurrent requests through lighttpd held; $crash_survived killed updates survived"
if [ "$failures" -ne 0 ]; then
  echo "$failures stress check(s) failed"
  exit 1
fi
echo "all stress checks passed"
