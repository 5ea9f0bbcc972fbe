#!/usr/bin/env bash
# Prepares a data folder for serving MorvaneWWW from lighttpd:
#
#   DATA/root/                          MORVANE_ROOT, the emulated drives
#     c/morvanewww/morvaneWWW.ini       configuration ([Morvane] Location=D:\ftp, Extras=YES)
#     c/morvanewww/makepass.pif         the password program
#     c/inetpub/wwwroot/                the web server's document root
#       cgi-bin/secure/MorvaneWWW.exe   the CGI executable
#     c/temp/                           upload temporary files
#     d/ftp/morvane.ini                 the FTP server's accounts (a few demo accounts, mode 0640)
#   DATA/morvane-accounts               the command line on the same accounts (run it as
#                                       the server user: sudo -u www-data DATA/morvane-accounts check)
#   DATA/credentials.txt                HTTP Basic user and password (mode 0600)
#   DATA/htpasswd                       the same for the web server (mode 0600; 0640 to the
#                                       server user's group when run as root)
#   DATA/lighttpd.conf                  the web server's configuration
#   DATA/response-headers.lua           the script that gives every response its security headers
#   DATA/logs/                          the web server's error log
#
# Usage: prepare-data.sh DATA BUILD_DIR PORT
# The executables are copied afresh every time; the configuration, the
# accounts and the credentials are made only when missing, so what an
# administrator changed stays.
#
# Run as root, it has lighttpd give up root for the user MORVANE_SERVER_USER
# (default www-data) before serving, so the program runs as that user too.
# Root never opens, changes the owner of or writes through a name in a folder
# that user can change, so no link the user plants there leads root astray:
# - c/morvanewww belongs to root and the user's group, writable by the group
#   and sticky: the program (as that user) makes and removes its exchange
#   files there, but cannot remove or rename root's password program and
#   configuration. Root's files there are made under fresh names no one else
#   can take over and renamed into place.
# - The folders the program alone writes in (the account folder d/ftp, the
#   upload folder c/temp, the log folder) are handed to the user when the
#   set-up makes them, and never touched again. The account file is made by
#   the user itself. An account folder that was there already (an operator's
#   own, for example root/d linked to a real FTP server's drive) keeps its
#   owner: the set-up only checks that the user can list and write there
#   (through its groups too) and, in a sticky folder, owns the account file.
set -euo pipefail
umask 022

if [ $# -ne 3 ]; then
  echo "usage: $0 DATA BUILD_DIR PORT" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
data=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
port=$3
case "$port" in
  ''|*[!0-9]*) echo "PORT must be a number, not '$port'" >&2; exit 2 ;;
esac
# The program keeps SERVER_PORT as a 16-bit signed number: a higher port fails every request.
if [ "$port" -lt 1 ] || [ "$port" -gt 32767 ]; then
  echo "PORT must lie between 1 and 32767, not $port" >&2
  exit 2
fi

case "$data" in
  *[\"\\\|]*) echo "the data folder's path may not hold '\"', '\\' or '|': $data" >&2; exit 2 ;;
esac

server_user=
if [ "$(id -u)" = 0 ]; then
  server_user=${MORVANE_SERVER_USER:-www-data}
  if ! server_group=$(id -gn "$server_user" 2>/dev/null); then
    echo "lighttpd must not serve as root, and the user '$server_user' to serve as does not exist" >&2
    echo "(set MORVANE_SERVER_USER to another unprivileged user)" >&2
    exit 2
  fi
fi
# Runs a command as the user the program runs as (as oneself when not root),
# with that user's groups, as lighttpd serves: an operator's account folder
# may grant its rights through a group the user is a member of.
as_server_user() {
  if [ -n "$server_user" ]; then
    setpriv --reuid="$server_user" --regid="$server_group" --init-groups "$@"
  else
    "$@"
  fi
}

# make_server_folder PATH: makes a missing folder the program writes in and
# hands it to the server user; a folder that exists is left as it is.
make_server_folder() {
  if [ -e "$1" ] || [ -L "$1" ]; then return; fi
  mkdir "$1"
  # -h: should the name have become a link meanwhile, the link changes owner, not what it names.
  if [ -n "$server_user" ]; then chown -h "$server_user:$server_group" "$1"; fi
}

# put_root_file FOLDER NAME MODE SOURCE: puts a copy of SOURCE at FOLDER/NAME
# with MODE, replacing whatever is there (a file or a link) without following
# it. The copy is made under a fresh name that mktemp creates exclusively, in
# a folder where no one else may rename or remove it, then renamed into place.
put_root_file() {
  local temporary
  temporary=$(mktemp "$1/.$2.XXXXXX")
  cat "$4" >"$temporary"
  chmod "$3" "$temporary"
  mv -f -T "$temporary" "$1/$2"
}

root=$data/root
docroot=$root/c/inetpub/wwwroot
program_folder=$root/c/morvanewww
account_folder=$root/d/ftp
accounts=$account_folder/morvane.ini
config=$program_folder/morvaneWWW.ini
mkdir -p "$root/c" "$root/d" "$docroot/cgi-bin/secure"
# A fresh temporary data folder is root's alone: let the server user through (not list it).
if [ -n "$server_user" ]; then as_server_user test -x "$data" || chmod go+x "$data"; fi
for folder in "$account_folder" "$root/c/temp" "$data/logs"; do make_server_folder "$folder"; done

# The program's own folder. One made by an older set-up belonged to the
# server user; it becomes root's, and files that user left there stay the user's.
if [ ! -e "$program_folder" ] && [ ! -L "$program_folder" ]; then mkdir "$program_folder"; fi
if [ -n "$server_user" ] && [ ! -L "$program_folder" ]; then
  chown -h "root:$server_group" "$program_folder"
  chmod 1770 "$program_folder"
fi

install -m 0755 "$build/MorvaneWWW.exe" "$docroot/cgi-bin/secure/MorvaneWWW.exe"
# The command line, outside the document root: no request can run it.
install -m 0755 "$build/morvane-accounts" "$data/morvane-accounts"
put_root_file "$program_folder" makepass.pif 0755 "$build/tools/makepass"

if [ -L "$config" ] || { [ -e "$config" ] && { [ ! -f "$config" ] || [ "$(stat -c %u "$config")" != "$(id -u)" ]; }; }; then
  echo "$config is not a file of $(id -un)'s: the server's user may have put it there." >&2
  echo "Look at it, remove it, and start again: a fresh configuration is made when it is missing." >&2
  exit 2
fi
if [ ! -e "$config" ]; then
  # A new installation has the extras (delete, find, history, backups, safe
  # concurrent editing); an existing configuration is left as it is.
  printf '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n' | put_root_file "$program_folder" morvaneWWW.ini 0644 /dev/stdin
fi

if [ ! -e "$accounts" ] && [ ! -L "$accounts" ]; then
  # Demo accounts; the password of each is "demo", hashed by the password
  # program itself, each with a salt of its own.
  exchange=$(mktemp -d)
  demo_hash() {
    printf 'demo\r\n' >"$exchange/clear.txt"
    (cd "$exchange" && "$build/tools/makepass")
    head -n 1 "$exchange/encrypt.txt" | tr -d '\r'
    rm -f "$exchange/encrypt.txt"
  }
  {
    printf '; Morvane FTP server accounts\r\n'
    printf '[USER=anonymous]\r\nPassword=%s\r\nEnable=YES\r\nHomeDir=D:\\ftp\\pub\r\nRelPaths=YES\r\nAccess1=D:\\ftp\\pub,RL\r\n' "$(demo_hash)"
    printf '[USER=alice]\r\nPassword=%s\r\nEnable=YES\r\nGroup=staff\r\nHomeDir=D:\\ftp\\alice\r\nQuotaEnable=YES\r\nQuotaMaxCurrent=500000\r\nAccess1=D:\\ftp\\alice,RWMLCD\r\n' "$(demo_hash)"
    printf '[USER=bob]\r\nPassword=%s\r\nEnable=NO\r\nGroup=staff\r\nHomeDir=D:\\ftp\\bob\r\nRatiosEnable=YES\r\nRatioUp=1\r\nRatioDown=3\r\n' "$(demo_hash)"
  } >"$exchange/morvane.ini"
  # Written by the server user itself, readable by its group only (hashes
  # inside), and never over an existing file.
  if ! as_server_user sh -c 'umask 027 && set -C && cat >"$1"' sh "$accounts" <"$exchange/morvane.ini"; then
    rm -rf "$exchange"
    echo "the user '${server_user:-$(id -un)}' cannot make the account file $accounts" >&2
    echo "(see \"The server user's rights\" in the README)" >&2
    exit 2
  fi
  rm -rf "$exchange"
fi

# Credentials: made on first start, never built in.
if [ ! -s "$data/htpasswd" ] || [ ! -s "$data/credentials.txt" ]; then
  user=admin
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  (
    umask 077
    printf 'user: %s\npassword: %s\n' "$user" "$password" > "$data/credentials.txt"
    printf '%s\n' "$password" | htpasswd -i -c -B "$data/htpasswd" "$user" 2>/dev/null
  )
fi
chmod 0600 "$data/credentials.txt" "$data/htpasswd"

if [ -n "$server_user" ]; then
  chgrp "$server_group" "$data/htpasswd"
  chmod 0640 "$data/htpasswd"
  if ! as_server_user test -r "$data/htpasswd" -a -x "$docroot/cgi-bin/secure/MorvaneWWW.exe" \
       -a -w "$program_folder" -a -w "$root/c/temp" -a -w "$data/logs"; then
    echo "the user '$server_user' cannot reach the data folder $data: make the folders above it searchable" >&2
    exit 2
  fi
fi
# The program replaces the account file through a new file and a rename, and
# keeps a lock file beside it; it lists the folder for the temporary files of
# an interrupted update and, with the extras, for its backups.
if ! as_server_user test -w "$account_folder" -a -x "$account_folder" -a -r "$account_folder" \
     -a -r "$accounts" -a -w "$accounts"; then
  echo "the user '${server_user:-$(id -un)}' cannot read and write the account file $accounts and make files beside it" >&2
  echo "(see \"The server user's rights\" in the README)" >&2
  exit 2
fi
# In a sticky folder only a file's owner (or the folder's) may rename another
# file over it: there every update would fail with "Permission denied" unless
# the account file is the user's.
server_uid=$(id -u "${server_user:-$(id -un)}")
if [ -k "$account_folder" ] && [ "$(stat -L -c %u "$accounts")" != "$server_uid" ] &&
   [ "$(stat -L -c %u "$account_folder")" != "$server_uid" ]; then
  echo "the account folder $account_folder is sticky, and the user '${server_user:-$(id -un)}' does not own the account file in it:" >&2
  echo "no update could replace it (see \"The server user's rights\" in the README)" >&2
  exit 2
fi

# The server reads the headers' script as the user it serves as, at its
# first response: a copy in the data folder, root's, readable by all.
install -m 0644 "$source_dir/deploy/response-headers.lua" "$data/response-headers.lua"
sed -e "s|@PORT@|$port|g" \
    -e "s|@DOCROOT@|$docroot|g" \
    -e "s|@ROOT@|$root|g" \
    -e "s|@LOGS@|$data/logs|g" \
    -e "s|@HTPASSWD@|$data/htpasswd|g" \
    -e "s|@HEADERS@|$data/response-headers.lua|g" \
    "$source_dir/deploy/lighttpd.conf.in" > "$data/lighttpd.conf"
if [ -n "$server_user" ]; then
  printf '\n# Started as root, lighttpd serves (and runs the program) as this user.\nserver.username = "%s"\nserver.groupname = "%s"\n' \
    "$server_user" "$server_group" >>"$data/lighttpd.conf"
fi
