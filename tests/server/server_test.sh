#!/usr/bin/env bash
# MorvaneWWW behind lighttpd, as the run command serves it: authentication,
# the menu, the start page, an update through the server, a cross-site post.
#
# Usage: server_test.sh BUILD_DIR   (MorvaneWWW.exe, tools/makepass, tests/checkpass)
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/server_lib.sh"
source "$(dirname "$0")/../support/checks.sh"
trap stop_server EXIT

start_server "$build"
exe="$SERVER_URL/cgi-bin/secure/MorvaneWWW.exe"
accounts="$SERVER_DATA/root/d/ftp/morvane.ini"
exchange="$SERVER_DATA/root/c/morvanewww"

status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
check "no credentials: 401" test "$(status "$exe")" = 401
check "wrong password: 401" test "$(status -u "$SERVER_USER:wrong" "$exe")" = 401
check "credentials file is owner-only" test "$(stat -c %a "$SERVER_DATA/credentials.txt")" = 600

menu=$(curl -s -u "$SERVER_USER:$SERVER_PASSWORD" "$exe")
expected_menu=$(printf '%s\r\n' \
  '<HTML><HEAD><TITLE>Morvane WWW</TITLE></HEAD>' \
  '<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#0000FF" ALINK="#0000FF" VLINK="#25CF1D">' \
  '<center><h1>Morvane WWW</h1></center><HR>' \
  '<a href="/cgi-bin/secure/MorvaneWWW.exe?view=add">Add Morvane FTP Account</a><BR>' \
  '<BR><BR>' \
  'Edit a user:<BR>' \
  '<a href="/cgi-bin/secure/MorvaneWWW.exe?edit=anonymous">anonymous</a><BR>' \
  '<a href="/cgi-bin/secure/MorvaneWWW.exe?edit=alice">alice</a><BR>' \
  '<a href="/cgi-bin/secure/MorvaneWWW.exe?edit=bob">bob</a><BR>')
check "with credentials: the menu of the demo accounts" test "$menu" = "$expected_menu"
check "the start page leads to the menu" \
  test "$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "$SERVER_URL/")" = "302 $exe"
check "the confirmation page's lower-case link finds the program" \
  test "$(status -u "$SERVER_USER:$SERVER_PASSWORD" "$SERVER_URL/cgi-bin/secure/morvanewww.exe")" = 200
check "the password program is not handed out" \
  test "$(status -u "$SERVER_USER:$SERVER_PASSWORD" "$SERVER_URL/cgi-bin/secure/")" != 200

post() { # post ORIGIN BODY
  curl -s -u "$SERVER_USER:$SERVER_PASSWORD" -H "Origin: $1" --data-raw "$2" "$exe"
}
before=$(cat "$accounts")
refused=$(post "http://evil.example" "UserName=mallory&Password=x&Enable=YES")
check "a cross-site post is refused" grep -q "not posted from a page of this web site" <<<"$refused"
check "  and writes nothing" test "$(cat "$accounts")" = "$before"

confirmation=$(post "$SERVER_URL" "UserName=zoe&Password=open+sesame&Enable=YES&Group=ftp&Access1=D%3A%5Cftp%5Czoe%2CRL")
check "a same-site post is recorded" grep -q "<h1>Add/Update is complete</h1>" <<<"$confirmation"
hash=$(sed -n '/^\[USER=zoe\]/,/^\[/s/^Password=\(.*\)\r$/\1/p' "$accounts")
check "  with a hash of the password that libcrypt verifies" sh -c "printf 'open sesame\n' | '$build/tests/checkpass' '$hash'"
check "  and not of another password" sh -c "! printf 'open sesam\n' | '$build/tests/checkpass' '$hash'"
check "  with the other keys as submitted" grep -q $'^Access1=D:\\\\ftp\\\\zoe,RL\r$' "$accounts"
check "  leaving no exchange file" test ! -e "$exchange/clear.txt" -a ! -e "$exchange/encrypt.txt"

if [ "$(id -u)" = 0 ]; then
  check "started as root, lighttpd serves as www-data" test "$(ps -o user= -p "$SERVER_PID")" = www-data
  check "  and runs the program as www-data (the exchange lock it made)" \
    test "$(stat -c %U "$exchange/exchange.lck")" = www-data
  check "  which reads htpasswd through its group only" test "$(stat -c '%a %G' "$SERVER_DATA/htpasswd")" = "640 www-data"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures server check(s) failed; server log:"
  cat "$SERVER_DATA/logs/"* || true
  exit 1
fi
echo "all server checks passed"
