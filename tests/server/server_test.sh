#!/usr/bin/env bash
# MorvaneWWW behind lighttpd, as the run command serves it: authentication on
# every spelling of the path, the menu, the start page, the response headers,
# the demo accounts, updates through the server and the posts it refuses, a
# name in the FTP server's code page, the extras' export and an upload to
# their import, and (as root) who owns what.
#
# Usage: server_test.sh BUILD_DIR   (MorvaneWWW.exe, morvane-accounts, tools/makepass, tests/checkpass)
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/server_lib.sh"
source "$(dirname "$0")/../support/checks.sh"
trap stop_server EXIT

start_server "$build" plain
exe="$SERVER_URL/cgi-bin/secure/MorvaneWWW.exe"
accounts="$SERVER_DATA/root/d/ftp/morvane.ini"
exchange="$SERVER_DATA/root/c/morvanewww"
login=(-u "$SERVER_USER:$SERVER_PASSWORD")

status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
check "no credentials: 401" test "$(status "$exe")" = 401
check "wrong password: 401" test "$(status -u "$SERVER_USER:wrong" "$exe")" = 401
check "credentials file is owner-only" test "$(stat -c %a "$SERVER_DATA/credentials.txt")" = 600
# The server normalises paths before it checks credentials; query strings pass
# with bytes that are no UTF-8. No spelling reaches the program without them.
for path in /cgi-bin/secure/MorvaneWWW.exe /cgi-bin/secure/morvanewww.exe /cgi-bin/x/../secure/MorvaneWWW.exe \
            /cgi-bin//secure/MorvaneWWW.exe /cgi-bin/%73ecure/MorvaneWWW.exe /cgi-bin/secure/./MorvaneWWW.exe \
            /cgi-bin%2fsecure/MorvaneWWW.exe /cgi-bin/secure%2fMorvaneWWW.exe /cgi-bin/SECURE/MorvaneWWW.exe \
            '/cgi-bin/secure/MorvaneWWW.exe?edit=M%FCller' '/cgi-bin/secure/MorvaneWWW.exe%3Fview=all'; do
  code=$(status --path-as-is "$SERVER_URL$path")
  check "no credentials, $path: $code, not the program" test "$code" != 200 -a "$code" != 500
done

check "the demo accounts' file is readable by the server's group only" test "$(stat -c %a "$accounts")" = 640
hashes=$(sed -n 's/^Password=\(.*\)\r$/\1/p' "$accounts")
check "the three demo accounts have hashes with salts of their own" \
  test "$(sort -u <<<"$hashes" | cut -d'$' -f1-4 | sort -u | wc -l)" = 3
for hash in $hashes; do
  check "  each of which is the password demo" sh -c "printf 'demo\n' | '$build/tests/checkpass' '$hash'"
done

menu=$(curl -s "${login[@]}" "$exe")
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
  test "$(status "${login[@]}" "$SERVER_URL/cgi-bin/secure/morvanewww.exe")" = 200
check "the password program is not handed out" \
  test "$(status "${login[@]}" "$SERVER_URL/cgi-bin/secure/")" != 200

# Every response of the server forbids framing, caching and sniffing: the
# program's pages and its error page, the server's login demand, redirect and
# "not found", and the refusals lighttpd answers itself while it reads a
# request (which no module but the headers' script sees).
security_headers=(
  "X-Frame-Options: DENY"
  "Content-Security-Policy: default-src 'none'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"
  "Cache-Control: no-store"
  "X-Content-Type-Options: nosniff"
  "Referrer-Policy: same-origin"
)
response_headers() { curl -s --max-time 20 -D - -o /dev/null "$@" | tr -d '\r'; }
long_field="X-Filler:$(printf '%*s' 10000 '' | tr ' ' x)" # over server.max-request-field-size
# WHAT|STATUS|CURL OPTIONS (they hold no blanks of their own: the generated password is alphanumeric)
while IFS='|' read -r what code options; do
  headers=$(response_headers $options)
  check "$what: status $code" test "$(head -n 1 <<<"$headers" | cut -d' ' -f2)" = "$code"
  for header in "${security_headers[@]}"; do
    check "  $what: $header" grep -qxF "$header" <<<"$headers"
  done
done <<EOF
menu|200|${login[*]} $exe
edit form|200|${login[*]} $exe?edit=alice
error page|200|${login[*]} --data-raw x=1 $exe
login demand|401|$exe
start page|302|$SERVER_URL/
no such file|404|$SERVER_URL/missing.html
forbidden path|403|$SERVER_URL/cgi-bin/readme.txt
malformed request line|400|--request-target no-slash $SERVER_URL/
HTTP/1.1 without Host|400|-H Host: $SERVER_URL/
POST without length|411|-X POST $exe
body over server.max-request-size|413|-X POST -H Content-Length:1048577 $exe
header too large|431|-H $long_field $SERVER_URL/
EOF

post() { # post CURL-OPTIONS... -- BODY: an update posted with those request options
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  curl -s "${login[@]}" "${options[@]}" --data-raw "$2" "$exe"
}
before=$(cat "$accounts")
for refused in "from another site|-H Origin:http://evil.example" "from a file|-H Origin:null" \
               "with another site's Referer|-e http://evil.example/" "by a script that names no origin|"; do
  page=$(post ${refused#*|} -- "UserName=mallory&Password=x&Enable=YES")
  check "a post ${refused%%|*} is refused" grep -q "not posted from a page of this web site" <<<"$page"
done
check "  and writes nothing" test "$(cat "$accounts")" = "$before"

confirmation=$(post -H "Origin: $SERVER_URL" -- \
  "UserName=zoe&Password=open+sesame&Enable=YES&Group=ftp&Access1=D%3A%5Cftp%5Czoe%2CRL")
check "a same-site post is recorded" grep -q "<h1>Add/Update is complete</h1>" <<<"$confirmation"
hash=$(sed -n '/^\[USER=zoe\]/,/^\[/s/^Password=\(.*\)\r$/\1/p' "$accounts")
check "  with a hash of the password that libcrypt verifies" sh -c "printf 'open sesame\n' | '$build/tests/checkpass' '$hash'"
check "  and not of another password" sh -c "! printf 'open sesam\n' | '$build/tests/checkpass' '$hash'"
check "  with the other keys as submitted" grep -q $'^Access1=D:\\\\ftp\\\\zoe,RL\r$' "$accounts"
check "  leaving no exchange file" test ! -e "$exchange/clear.txt" -a ! -e "$exchange/encrypt.txt"
check "  and the account file's mode as it was" test "$(stat -c %a "$accounts")" = 640
check "a post whose only sign of this site is its Referer is recorded" \
  grep -q "Add/Update is complete" <<<"$(post -e "$exe?view=add" -- "UserName=yann&Enable=NO")"

# A browser posts a form in the pages' own code page: "Müller" as M%FC.
post -H "Origin: $SERVER_URL" -- "UserName=M%FCller&Enable=YES" >/dev/null
check "a name in the FTP server's code page is stored as such" grep -q $'^\\[USER=M\xfcller\\]\r$' "$accounts"
check "  and its menu link" grep -qF '?edit=M%FCller"' <<<"$(curl -s "${login[@]}" "$exe")"
check "  leads to its form through the server" \
  grep -qF $'<B>M\xfcller</B>' <<<"$(curl -s "${login[@]}" "$exe?edit=M%FCller")"

if [ "$(id -u)" = 0 ]; then
  check "started as root, lighttpd serves as www-data" test "$(ps -o user= -p "$SERVER_PID")" = www-data
  check "  and runs the program as www-data (the exchange lock it made)" \
    test "$(stat -c %U "$exchange/exchange.lck")" = www-data
  check "  in its folder, root's, writable by the server's group and sticky" \
    test "$(stat -c '%a %U %G' "$exchange")" = "1770 root www-data"
  check "  where the password program and the configuration stay root's" \
    test "$(stat -c '%U %F' "$exchange/makepass.pif" "$exchange/morvaneWWW.ini" | sort -u)" = "root regular file"
  check "  which reads htpasswd through its group only" test "$(stat -c '%a %G' "$SERVER_DATA/htpasswd")" = "640 www-data"
fi

# The extras, turned on in the configuration: the program reads it on every request.
set_extras YES
menu=$(curl -s "${login[@]}" "$exe")
check "with the extras: the menu counts the accounts" grep -q '^<P>6 accounts.</P>' <<<"$menu"
check "  and leads to the history" grep -qF '?view=history">History of changes</a>' <<<"$menu"
hidden=$(curl -s "${login[@]}" "$exe?delete=yann" | sed -n 's/.*<INPUT TYPE="hidden" NAME="\([^"]*\)" VALUE="\([^"]*\)">.*/\1=\2/p' | paste -sd'&')
page=$(post -H "Origin: $SERVER_URL" -- "$hidden")
check "  a deletion confirmed on its page goes through the server" grep -q 'The account <B>yann</B> was deleted.' <<<"$page"
check "  and removes the account" test "$(grep -c '^\[USER=yann\]' "$accounts")" = 0
check "  recorded in the audit log" grep -q $'\tdelete\tyann\t' "$exchange/audit.log"
check "  with the file it replaced kept as a backup" test "$(ls "$SERVER_DATA/root/d/ftp" | grep -c '\.bak$')" = 1
check "  an extras page has the response headers too" \
  grep -qxF "${security_headers[1]}" <<<"$(response_headers "${login[@]}" "$exe?view=history")"
# The export is a download through the server, with the server's headers, of
# the bytes the command line exports; an upload reaches the import's preview.
export_headers=$(curl -s "${login[@]}" -D - -o "$SERVER_DATA/export.csv" "$exe?view=export" | tr -d '\r')
check "  the export is a CSV download" grep -qx 'Content-Type: text/csv' <<<"$export_headers"
check "    named morvane-accounts.csv" \
  grep -qxF 'Content-Disposition: attachment; filename="morvane-accounts.csv"' <<<"$export_headers"
for header in "${security_headers[@]}"; do
  check "    with $header" grep -qxF "$header" <<<"$export_headers"
done
check "    holding what morvane-accounts export writes" \
  cmp -s "$SERVER_DATA/export.csv" <(MORVANE_ROOT="$SERVER_DATA/root" "$build/morvane-accounts" export)
check "    and no password hash" test "$(grep -c '\$y\$' "$SERVER_DATA/export.csv")" = 0
before=$(cat "$accounts")
preview=$(curl -s "${login[@]}" -H "Origin: $SERVER_URL" -F Action=import-preview \
  -F "ImportFile=@$SERVER_DATA/export.csv;type=text/csv" "$exe")
check "  the export uploaded again previews as changing nothing" \
  grep -q 'There is nothing to import: every account already holds what the file gives.' <<<"$preview"
check "    and writes nothing" test "$(cat "$accounts")" = "$before"
check "    leaving no upload behind" test -z "$(ls -A "$SERVER_DATA/root/c/temp")"

if [ "$(id -u)" = 0 ]; then
  check "  the audit log is the server user's, not writable by others" \
    test "$(stat -c '%U %a' "$exchange/audit.log")" = "www-data 640"
  check "  the backup is the server user's and readable by it alone" \
    test "$(stat -c '%U %a' "$SERVER_DATA"/root/d/ftp/*.bak | sort -u | tr '\n' ' ')" = "www-data 600 "
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures server check(s) failed; server log:"
  cat "$SERVER_DATA/lighttpd.stderr" "$SERVER_DATA/logs/"* || true
  exit 1
fi
echo "all server checks passed"
