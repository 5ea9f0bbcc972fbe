#!/usr/bin/env bash
# The run command's set-up started as root after the server's user (www-data)
# has planted links wherever it can write: nothing the links name changes
# owner, mode or content, nothing is made where they point, and root's files
# in the program's folder stay root's. Also a data folder of the earlier
# layout (the program's folder the server user's), and an operator's own
# account folder, whose owner the set-up never changes: refused until the
# server's user has the rights the README names, and then updated through
# them without reach to the other files there.
#
# Usage: setup_links_test.sh BUILD_DIR   (MorvaneWWW.exe, tools/makepass)
# Needs root (it plants the links as www-data); skips otherwise.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
if [ "$(id -u)" != 0 ]; then
  echo "skipped: the set-up's defence against links planted by the server's user is tested as root only"
  exit 0
fi
user=www-data
group=$(id -gn "$user")
as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups "$@"; }
fails() { ! "$@" 2>/dev/null; }

work=$(mktemp -d /tmp/morvane-links-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
data=$work/data
program=$data/root/c/morvanewww
accounts=$data/root/d/ftp/morvane.ini
# What the links point at: root's files, and names of files that must never be made.
outside=$work/outside
mkdir "$outside"
printf "root's own\n" >"$outside/secret"
chmod 0600 "$outside/secret"
outside_state() { find "$outside" -printf '%p %u:%g %m %s\n' | sort; sha256sum "$outside"/*; }
outside_before=$(outside_state)
setup() { "$here/../../scripts/prepare-data.sh" "$data" "$build" 20000 >"$work/setup.out" 2>&1; }
outside_untouched() { test "$(outside_state)" = "$outside_before"; }
roots_files_kept() {
  test "$(stat -c '%a %U:%G' "$program")" = "1770 root:$group" &&
    test "$(stat -c '%U %F' "$program/makepass.pif" "$program/morvaneWWW.ini" | sort -u)" = "root regular file" &&
    cmp -s "$program/makepass.pif" "$build/tools/makepass"
}

echo "== links in every folder the server's user can write in"
check "the first start prepares the data folder" setup
for link in "$program/encrypt.txt:secret" "$program/clear.txt:made-clear" "$program/exchange.lck:secret" \
            "$data/root/d/ftp/morvane.ini.lock:secret" "$data/logs/error.log:secret" "$data/root/c/temp/uldr0.tmp:secret"; do
  path=${link%%:*}
  check "www-data links ${path#"$data/"} to outside/${link#*:}" as_user ln -sfn "$outside/${link#*:}" "${link%%:*}"
done
check "www-data cannot put a link in place of the configuration" \
  fails as_user ln -sfn "$outside/made-config" "$program/morvaneWWW.ini"
check "  nor rename the password program" fails as_user mv -f "$program/makepass.pif" "$program/elsewhere"
check "  nor remove it" fails as_user rm -f "$program/makepass.pif"
check "the next start as root succeeds" setup
check "  and leaves what the links name as it was, making nothing" outside_untouched
check "  and root's files in the program's folder root's" roots_files_kept

for target in secret made-accounts; do
  as_user ln -sfn "$outside/$target" "$accounts.new" && as_user mv -fT "$accounts.new" "$accounts"
  check "with the account file a link to $target, the set-up refuses to serve" fails setup
  check "  saying why" grep -q "cannot read and write the account file" "$work/setup.out"
  check "  and leaves what the link names as it was, making nothing" outside_untouched
done
as_user rm -f "$accounts"

echo "== a data folder of the earlier layout: the program's folder was the server user's"
chown -h "$user:$group" "$program"
chmod 0755 "$program"
as_user ln -sfn "$outside/made-config" "$program/morvaneWWW.ini.new"
as_user mv -fT "$program/morvaneWWW.ini.new" "$program/morvaneWWW.ini"
as_user ln -sfn "$outside/secret" "$program/makepass.pif.new"
as_user mv -fT "$program/makepass.pif.new" "$program/makepass.pif"
check "a configuration that is the server user's link stops the set-up" fails setup
check "  saying why" grep -q "morvaneWWW.ini is not a file of root's" "$work/setup.out"
check "  and leaves what the links name as it was, making nothing" outside_untouched
check "  with the program's folder root's and sticky again" test "$(stat -c '%a %U' "$program")" = "1770 root"
check "  and the password program root's copy" \
  test "$(stat -c '%U %F' "$program/makepass.pif")" = "root regular file"
rm "$program/morvaneWWW.ini"
check "once the link is removed, the set-up succeeds" setup
check "  with a fresh configuration of root's" roots_files_kept

echo "== an operator's own account folder (root/d linked to an FTP server's drive)"
drive=$work/drive
mkdir -p "$drive/ftp"
printf '[USER=existing]\r\nEnable=YES\r\n' >"$drive/ftp/morvane.ini"
chmod 0644 "$drive/ftp/morvane.ini"
drive_owners() { stat -c '%n %U:%G %a' "$drive" "$drive/ftp" "$drive/ftp/morvane.ini"; }
owners_before=$(drive_owners)
rm -rf "$data/root/d"
ln -s "$drive" "$data/root/d"
check "without rights for the server's user there, the set-up refuses to serve" fails setup
check "  saying why" grep -q "cannot read and write the account file" "$work/setup.out"
check "  and changes the owner of nothing there" test "$(drive_owners)" = "$owners_before"
# The rights the README tells the operator to grant (the server user's own
# group standing for the group it shares with the FTP server): the folder's
# group rights with the sticky bit, so that the FTP server's other files
# there stay out of the user's reach...
printf 'the FTP server'"'"'s own\n' >"$drive/ftp/ftpd.conf"
chgrp "$group" "$drive/ftp" "$drive/ftp/morvane.ini"
chmod g+rwx,+t "$drive/ftp"
chmod g+rw "$drive/ftp/morvane.ini"
check "with the folder sticky and the account file not the server user's, the set-up refuses to serve" fails setup
check "  saying why" grep -q "is sticky, and the user 'www-data' does not own the account file" "$work/setup.out"
# ... and the account file the user's, as only its owner may rename another file over it there.
chown "$user" "$drive/ftp/morvane.ini"
chmod 0640 "$drive/ftp/morvane.ini"
owners_granted=$(drive_owners)
check "with the rights the README names, it succeeds" setup
check "  still changing the owner of nothing there" test "$(drive_owners)" = "$owners_granted"
check "  and the account file as it was" test "$(cat "$drive/ftp/morvane.ini")" = $'[USER=existing]\r\nEnable=YES\r'
# The links planted above would stop every update (the exchange lock is one): gone.
rm -f "$program/clear.txt" "$program/encrypt.txt" "$program/exchange.lck"
update='UserName=added&Enable=YES'
as_user env -i MORVANE_ROOT="$data/root" REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
  CONTENT_LENGTH=${#update} HTTP_HOST=h HTTP_ORIGIN=http://h "$build/MorvaneWWW.exe" <<<"$update" >"$work/update.out" 2>&1 || true
check "  an update by the program as www-data goes through" grep -q '<h1>Add/Update is complete</h1>' "$work/update.out"
check "  leaving the account file the user's, with its group and mode" \
  test "$(stat -c '%U:%G %a' "$drive/ftp/morvane.ini")" = "$user:$group 640"
check "  and with it backed up" test "$(find "$drive/ftp" -name 'morvane.ini.*.bak' | wc -l)" = 1
check "while www-data cannot remove the FTP server's other files there" fails as_user rm -f "$drive/ftp/ftpd.conf"
check "  nor rename them" fails as_user mv -f "$drive/ftp/ftpd.conf" "$drive/ftp/moved"

if [ "$failures" -ne 0 ]; then
  echo "$failures set-up check(s) failed; the last set-up said:"
  cat "$work/setup.out"
  exit 1
fi
echo "all set-up checks passed"
