#!/usr/bin/env bash
# Prepares a data folder for serving MorvaneWWW from lighttpd:
#
#   DATA/root/                          MORVANE_ROOT, the emulated drives
#     c/morvanewww/morvaneWWW.ini       configuration ([Morvane] Location=D:\ftp)
#     c/morvanewww/makepass.pif         the password program
#     c/inetpub/wwwroot/                the web server's document root
#       cgi-bin/secure/MorvaneWWW.exe   the CGI executable
#     c/temp/                           upload temporary files
#     d/ftp/morvane.ini                 the FTP server's accounts (a few demo accounts)
#   DATA/credentials.txt                HTTP Basic user and password (mode 0600)
#   DATA/htpasswd                       the same for the web server (mode 0600; 0640 to the
#                                       server user's group when run as root)
#   DATA/lighttpd.conf                  the web server's configuration
#   DATA/logs/                          the web server's error log
#
# Usage: prepare-data.sh DATA BUILD_DIR PORT
# The executables are copied afresh every time; the configuration, the
# accounts and the credentials are made only when missing, so what an
# administrator changed stays.
#
# Run as root, it has lighttpd give up root for the user MORVANE_SERVER_USER
# (default www-data) before serving, so the program runs as that user too.
# That user gets the folders the program writes in (the account folder, the
# exchange folder, the upload folder) and reads htpasswd through its group;
# the executables, the configuration and credentials.txt stay root's.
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
as_server_user() { setpriv --reuid="$server_user" --regid="$server_group" --clear-groups "$@"; }

root=$data/root
docroot=$root/c/inetpub/wwwroot
mkdir -p "$root/c/morvanewww" "$root/c/temp" "$root/d/ftp" "$docroot/cgi-bin/secure" "$data/logs"

install -m 0755 "$build/MorvaneWWW.exe" "$docroot/cgi-bin/secure/MorvaneWWW.exe"
install -m 0755 "$build/tools/makepass" "$root/c/morvanewww/makepass.pif"

if [ ! -e "$root/c/morvanewww/morvaneWWW.ini" ]; then
  printf '[Morvane]\r\nLocation=D:\\ftp\r\n' > "$root/c/morvanewww/morvaneWWW.ini"
fi

if [ ! -e "$root/d/ftp/morvane.ini" ]; then
  # Demo accounts; the password of each is "demo" (hashed here by the password program itself).
  exchange=$(mktemp -d)
  printf 'demo\r\n' > "$exchange/clear.txt"
  (cd "$exchange" && "$build/tools/makepass")
  hash=$(head -n 1 "$exchange/encrypt.txt" | tr -d '\r')
  rm -rf "$exchange"
  {
    printf '; Morvane FTP server accounts\r\n'
    printf '[USER=anonymous]\r\nPassword=%s\r\nEnable=YES\r\nHomeDir=D:\\ftp\\pub\r\nRelPaths=YES\r\nAccess1=D:\\ftp\\pub,RL\r\n' "$hash"
    printf '[USER=alice]\r\nPassword=%s\r\nEnable=YES\r\nGroup=staff\r\nHomeDir=D:\\ftp\\alice\r\nQuotaEnable=YES\r\nQuotaMaxCurrent=500000\r\nAccess1=D:\\ftp\\alice,RWMLCD\r\n' "$hash"
    printf '[USER=bob]\r\nPassword=%s\r\nEnable=NO\r\nGroup=staff\r\nHomeDir=D:\\ftp\\bob\r\nRatiosEnable=YES\r\nRatioUp=1\r\nRatioDown=3\r\n' "$hash"
  } > "$root/d/ftp/morvane.ini"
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
  # A fresh temporary data folder is root's alone: let the server user through (not list it).
  as_server_user test -x "$data" || chmod go+x "$data"
  # lighttpd opens its error log after giving up root.
  chown "$server_user:$server_group" "$root/d/ftp" "$root/c/morvanewww" "$root/c/temp" "$data/logs"
  for file in "$root/d/ftp/morvane.ini" "$root/d/ftp/morvane.ini.lock" "$root/c/morvanewww/exchange.lck" \
              "$data/logs/error.log" \
              "$root/c/morvanewww/clear.txt" "$root/c/morvanewww/encrypt.txt"; do
    if [ -e "$file" ]; then chown "$server_user:$server_group" "$file"; fi
  done
  chgrp "$server_group" "$data/htpasswd"
  chmod 0640 "$data/htpasswd"
  if ! as_server_user test -r "$data/htpasswd" -a -w "$root/d/ftp" -a -w "$root/c/morvanewww" \
       -a -x "$docroot/cgi-bin/secure/MorvaneWWW.exe"; then
    echo "the user '$server_user' cannot reach the data folder $data: make the folders above it searchable" >&2
    exit 2
  fi
fi

sed -e "s|@PORT@|$port|g" \
    -e "s|@DOCROOT@|$docroot|g" \
    -e "s|@ROOT@|$root|g" \
    -e "s|@LOGS@|$data/logs|g" \
    -e "s|@HTPASSWD@|$data/htpasswd|g" \
    "$source_dir/deploy/lighttpd.conf.in" > "$data/lighttpd.conf"
if [ -n "$server_user" ]; then
  printf '\n# Started as root, lighttpd serves (and runs the program) as this user.\nserver.username = "%s"\nserver.groupname = "%s"\n' \
    "$server_user" "$server_group" >>"$data/lighttpd.conf"
fi
