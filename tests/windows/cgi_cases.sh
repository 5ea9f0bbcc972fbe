# shellcheck shell=bash
# shellcheck disable=SC2154 # $prefix, $package, $scratch, $windows_build, $repo: the sourcing script's
# MorvaneWWW.exe under Wine: what only the Windows build can get wrong.
# Sourced by run_windows_tests.sh once its prefix $prefix runs, with C: the
# folder $WINE_WORK/win.c holding c:\morvanewww\makepass.pif from the package;
# uses its check, wine_* and verifies functions and $package, $scratch,
# $windows_build. Sets cgi_start_ms, the mean start-up of a run (a figure
# for the summary, not checked).

cgi_cases() {
  local c=$WINE_WORK/win.c d=$WINE_WORK/win.d
  mkdir -p "$c/cgi-bin" "$d/ftp"
  wine_map_drive "$prefix" d "$d"
  unzip -q "$package" MorvaneWWW.exe -d "$c/cgi-bin"
  cp "$windows_build/wincheck.exe" "$c/wincheck.exe"
  printf '[Morvane]\r\nLocation=D:\\ftp\r\n' >"$c/morvanewww/morvaneWWW.ini"
  printf '[USER=bob]\r\nPassword=old\r\n' >"$d/ftp/morvane.ini"
  local out=$scratch/cgi.out

  # A run as a web server makes it: request variables, the body from a file.
  cgi() { # INPUT [VARIABLE=VALUE...]
    local input=$1
    shift
    (
      # shellcheck disable=SC2163 # the arguments are NAME=VALUE words
      export "$@"
      wine_run "$prefix" 60 "$input" "$c" 'c:\cgi-bin\MorvaneWWW.exe'
    ) >"$out" 2>"$scratch/cgi.err" || true
  }
  post() { # BODY [VARIABLE=VALUE...]: a same-site form post
    printf '%s' "$1" >"$scratch/body"
    local body=$1
    shift
    cgi "$scratch/body" REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
      CONTENT_LENGTH=${#body} HTTP_HOST=127.0.0.1:8080 HTTP_ORIGIN=http://127.0.0.1:8080 "$@"
  }
  # Every line of a page ends in CR LF, and none in CR CR LF.
  # shellcheck disable=SC2317 # called through check
  crlf_page() { [ -s "$1" ] && ! grep -qv $'\r$' "$1" && ! grep -q $'\r\r$' "$1"; }

  # --- The interactive notice: a message box, nothing on standard output.
  local word status
  for word in interactive NonInteractive /INTERACTIVE; do
    status=0
    wine_run "$prefix" 60 /dev/null "$c" 'c:\cgi-bin\MorvaneWWW.exe' "$word" >"$out" 2>/dev/null || status=$?
    check "started by hand with \"$word\": the message box returns (no display) and the run ends, status 0" \
      test "$status" = 0
    check "  and writes nothing to standard output" test ! -s "$out"
  done

  # --- The menu, and what a run costs.
  local started runs=5 i
  started=$EPOCHREALTIME
  for ((i = 0; i < runs; i++)); do cgi /dev/null REQUEST_METHOD=GET QUERY_STRING=; done
  # shellcheck disable=SC2034 # for the summary of run_windows_tests.sh
  cgi_start_ms=$(awk -v from="$started" -v to="$EPOCHREALTIME" -v n="$runs" 'BEGIN { printf "%d", (to - from) * 1000 / n }')
  check "the menu: the page header, then the menu's title" \
    grep -q $'^<center><h1>Morvane WWW</h1></center><HR>\r$' "$out"
  check "  its lines end in CR LF, never CR CR LF" crlf_page "$out"
  check "  it names the executable's own name in its links" grep -q 'href="/cgi-bin/secure/MorvaneWWW.exe?view=add"' "$out"

  # --- The error page names the executable by its module file name.
  post 'UserName=x&Password=' HTTP_ORIGIN=http://elsewhere.example
  check "a cross-site post: the error page names C:\\cgi-bin\\MorvaneWWW.exe" \
    grep -qF '<title>Error in C:\cgi-bin\MorvaneWWW.exe</title>' "$out"
  check "  and says the form was not posted from the site" grep -qF 'Error: 70 - The form was not posted' "$out"
  check "  its lines end in CR LF, never CR CR LF" crlf_page "$out"

  # --- Uploads: binary standard input, delete-on-close temporaries.
  local mode
  for mode in finish terminate; do
    rm -f "$c/page.txt"
    wine_run "$prefix" 120 /dev/null "$c" 'c:\wincheck.exe' upload 'c:\cgi-bin\MorvaneWWW.exe' 'c:\temp' "$mode" \
      'c:\page.txt' >"$scratch/wincheck.out" 2>&1 || true
    while IFS= read -r line; do
      check "upload, then $mode: ${line#*: }" test "${line%%:*}" = ok
    done < <(grep -E '^(ok|FAIL): ' "$scratch/wincheck.out" | tr -d '\r')
    check "upload, then $mode: wincheck reported" grep -q '^ok: ' "$scratch/wincheck.out"
    if [ "$mode" = finish ]; then
      check "upload, then finish: the page's lines end in CR LF, never CR CR LF" crlf_page "$c/page.txt"
    fi
  done

  # --- An update with the password program from the package.
  post 'UserName=carol&Password=correct+horse'
  check "an update with the package's password program: the confirmation page" \
    grep -q '<h1>Add/Update is complete</h1>' "$out"
  local hash
  hash=$(sed -n '/^\[USER=carol\]/,/^\[/s/^Password=\(.*\)\r$/\1/p' "$d/ftp/morvane.ini" | head -n 1)
  check "  carol's stored password is a hash (${hash:0:4}...)" test "${hash:0:1}" = '$'
  check "  that Linux libcrypt verifies" verifies linux "$hash" 'correct horse'
  check "  no exchange file stays" test ! -e "$c/morvanewww/clear.txt" -a ! -e "$c/morvanewww/encrypt.txt"

  # --- What the password program is started with, and clear.txt's access list.
  cp "$c/morvanewww/makepass.pif" "$scratch/makepass.pif"
  cp "$windows_build/wincheck.exe" "$c/morvanewww/makepass.pif"
  post 'UserName=dave&Password=s3cret' QUERY_STRING=from-the-request HTTP_COOKIE=secret
  local report=$c/morvanewww/exchange.txt
  tr -d '\r' <"$report" >"$scratch/exchange" 2>/dev/null || true
  check "the stand-in password program ran, its answer stored" \
    grep -q $'^Password=\\$HASHED\\$s3cret\r$' "$d/ftp/morvane.ini"
  check "  its current folder is c:\\morvanewww" grep -qix 'folder c:\\morvanewww' "$scratch/exchange"
  for stream in stdin stdout stderr; do
    check "  its $stream is the null device (a character device)" grep -qx "$stream char" "$scratch/exchange"
  done
  check "  its environment has SystemRoot" grep -q '^env SystemRoot=' "$scratch/exchange"
  # Wine adds its own WINE* variables to every process it starts.
  local foreign
  foreign=$(sed -n 's/^env \([^=]*\)=.*/\1/p' "$scratch/exchange" | grep -vixE 'SystemRoot|SystemDrive|windir|PATH|TEMP|TMP|WINE[A-Z0-9_]*' || true)
  check "  and nothing else of this process's (not: ${foreign//$'\n'/ })" test -z "$foreign"
  local user
  user=$(sed -n 's/^user //p' "$scratch/exchange")
  check "  clear.txt's access list was read" grep -q '^ace ' "$scratch/exchange"
  check "  clear.txt grants access to the account running the program" grep -qx "ace allow $user own" "$scratch/exchange"
  foreign=$(grep '^ace ' "$scratch/exchange" | grep -vxE "ace allow ($user|S-1-5-18|S-1-5-32-544) own" || true)
  check "  and to SYSTEM and the Administrators only, nothing inherited (not: ${foreign//$'\n'/; })" test -z "$foreign"
  cp "$scratch/makepass.pif" "$c/morvanewww/makepass.pif"

  # --- The account file held open without delete sharing (an FTP server).
  cp "$d/ftp/morvane.ini" "$scratch/before.ini"
  rm -f "$c/held"
  wine_run "$prefix" 60 /dev/null "$c" 'c:\wincheck.exe' hold 'd:\ftp\morvane.ini' 'c:\held' 8 >/dev/null 2>&1 &
  local holder=$!
  for i in $(seq 200); do [ -e "$c/held" ] && break; sleep 0.05; done
  check "the account file is held open by another program" test -e "$c/held"
  post 'UserName=carol&Password=another+one'
  check "an update while it is held: the error page, Permission denied (70)" \
    grep -qF 'Error: 70 - Permission denied' "$out"
  check "  the account file is as it was" cmp -s "$scratch/before.ini" "$d/ftp/morvane.ini"
  check "  no temporary file stays beside it ($(find "$d/ftp" -mindepth 1 -printf "%f " ))" \
    test "$(find "$d/ftp" -mindepth 1 -not -name morvane.ini -not -name morvane.ini.lock)" = ""
  wait "$holder" || true
  post 'UserName=carol&Password=another+one'
  check "once it is let go, the same update goes through" grep -q '<h1>Add/Update is complete</h1>' "$out"

  # --- The same with the extras: a change not made is recorded as failed and
  # leaves no backup; a backup is a copy open to the program's account alone.
  printf '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n' >"$c/morvanewww/morvaneWWW.ini"
  cp "$d/ftp/morvane.ini" "$scratch/before.ini"
  rm -f "$c/held" "$c/morvanewww/audit.log"
  wine_run "$prefix" 60 /dev/null "$c" 'c:\wincheck.exe' hold 'd:\ftp\morvane.ini' 'c:\held' 8 >/dev/null 2>&1 &
  holder=$!
  for i in $(seq 200); do [ -e "$c/held" ] && break; sleep 0.05; done
  post 'UserName=carol&Group=staff' REMOTE_USER=admin REMOTE_ADDR=10.0.0.7
  check "with the extras, an update while the file is held: the error page, Permission denied (70)" \
    grep -qF 'Error: 70 - Permission denied' "$out"
  check "  the account file is as it was" cmp -s "$scratch/before.ini" "$d/ftp/morvane.ini"
  check "  no backup and no temporary file stays ($(find "$d/ftp" -mindepth 1 -printf "%f " ))" \
    test "$(find "$d/ftp" -mindepth 1 -not -name morvane.ini -not -name morvane.ini.lock)" = ""
  check "  the audit log says the edit failed after its line" \
    test "$(cut -f4,5 "$c/morvanewww/audit.log" | tr -d '\r' | tr '\n' ' ')" = $'edit\tcarol edit-failed\tcarol '
  wait "$holder" || true
  post 'UserName=carol&Group=staff' REMOTE_USER=admin REMOTE_ADDR=10.0.0.7
  check "  once it is let go, it goes through" grep -q '<h1>Add/Update is complete</h1>' "$out"
  local backup
  backup=$(find "$d/ftp" -name 'morvane.ini.*.bak' -printf '%f\n' | head -n 1)
  check "  and keeps the file it replaced as a backup ($backup)" cmp -s "$scratch/before.ini" "$d/ftp/$backup"
  wine_run "$prefix" 60 /dev/null "$c" 'c:\wincheck.exe' acl "d:\\ftp\\$backup" 2>/dev/null | tr -d '\r' >"$scratch/backup-acl" || true
  user=$(sed -n 's/^user //p' "$scratch/backup-acl")
  check "  it grants access to the account running the program" grep -qx "ace allow $user own" "$scratch/backup-acl"
  foreign=$(grep '^ace ' "$scratch/backup-acl" | grep -vxE "ace allow ($user|S-1-5-18|S-1-5-32-544) own" || true)
  check "  and to SYSTEM and the Administrators only, nothing inherited (not: ${foreign//$'\n'/; })" test -z "$foreign"
  printf '[Morvane]\r\nLocation=D:\\ftp\r\n' >"$c/morvanewww/morvaneWWW.ini"

  troubleshooting_cases
  wine_map_drive "$prefix" d "$WINE_WORK/none"
}

# What section 8 of the install guide (Troubleshooting) tells the
# administrator to expect, as far as Wine can show it: each case breaks one
# thing of the installation above, makes a request and looks for what the
# guide says the page shows. (A folder the account may not write in cannot
# be shown here: the tests run as root, whom Wine's file access never refuses.)
troubleshooting_cases() {
  local c=$WINE_WORK/win.c d=$WINE_WORK/win.d
  local config=$c/morvanewww/morvaneWWW.ini program=$c/morvanewww/makepass.pif
  cp "$program" "$scratch/makepass.kept"
  # Each case: what is wrong | the configuration (printf format; "-": none) |
  # C:\morvane.ini there (yes/no) | the password program there (yes/no) |
  # the request (menu; password: an update that sets one; plain: one that
  # sets none) | what the page holds
  local cases=(
    "no configuration: the account file is C:\\morvane.ini" \
      '-' yes yes menu '<a href="/cgi-bin/secure/MorvaneWWW.exe?edit=atroot">atroot</a><BR>'
    "a configuration without Location: the same" \
      '[Morvane]\r\nExtras=YES\r\n' yes yes menu '<a href="/cgi-bin/secure/MorvaneWWW.exe?edit=atroot">atroot</a>'
    "no configuration and no C:\\morvane.ini" \
      '-' no yes menu 'Error: 53 - File not found'
    "Location naming a missing folder, the menu" \
      '[Morvane]\r\nLocation=D:\\nowhere\r\n' no yes menu 'Error: 76 - Path not found'
    "Location naming a missing folder, an update with the extras" \
      '[Morvane]\r\nLocation=D:\\nowhere\r\nExtras=YES\r\n' no yes password 'Error: 76 - Path not found'
    "Location on a drive the server does not have" \
      '[Morvane]\r\nLocation=Q:\\ftp\r\n' no yes menu 'Error: 76 - Path not found'
    "no password program, an update that sets a password" \
      '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n' no no password 'Error: 53 - File not found'
    "no password program, an update that sets none goes through" \
      '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n' no no plain '<h1>Add/Update is complete</h1>'
  )
  local i what configuration at_root password request expected
  for ((i = 0; i < ${#cases[@]}; i += 6)); do
    what=${cases[i]} configuration=${cases[i + 1]} at_root=${cases[i + 2]} password=${cases[i + 3]}
    request=${cases[i + 4]} expected=${cases[i + 5]}
    rm -f "$config" "$c/morvane.ini" "$program"
    # shellcheck disable=SC2059 # the table's configurations are printf formats
    if [ "$configuration" != - ]; then printf "$configuration" >"$config"; fi
    if [ "$at_root" = yes ]; then printf '[USER=atroot]\r\n' >"$c/morvane.ini"; fi
    if [ "$password" = yes ]; then cp "$scratch/makepass.kept" "$program"; fi
    cp "$d/ftp/morvane.ini" "$scratch/before.ini"
    case $request in
      menu) cgi /dev/null REQUEST_METHOD=GET QUERY_STRING= ;;
      password) post 'UserName=carol&Password=trouble' ;;
      plain) post 'UserName=trouble&Enable=NO' ;;
    esac
    check "troubleshooting, $what: the page says \"$expected\"" grep -qF "$expected" "$out"
    if [[ $expected == Error:* ]]; then
      check "  the account file is as it was" cmp -s "$scratch/before.ini" "$d/ftp/morvane.ini"
      check "  and no exchange file stays" test ! -e "$c/morvanewww/clear.txt" -a ! -e "$c/morvanewww/encrypt.txt"
    fi
  done
  rm -f "$c/morvane.ini"
  cp "$scratch/makepass.kept" "$program"
  printf '[Morvane]\r\nLocation=D:\\ftp\r\n' >"$config"

  # The first test by hand, the guide's own lines run by cmd.exe from a
  # batch file in the folder the guide names: the menu, on standard output.
  local guide_lines
  guide_lines=$(sed -n '/^    cd \/d C:\\inetpub\\wwwroot\\cgi-bin\\secure\r$/,/^    MorvaneWWW\.exe\r$/s/^    //p' \
    "$scratch/INSTALL.txt" | tr -d '\r')
  check "the guide gives the first test by hand as lines of a command prompt" \
    grep -q '^set REQUEST_METHOD=GET' <<<"$guide_lines"
  mkdir -p "$c/inetpub/wwwroot/cgi-bin/secure"
  unzip -q -o "$package" MorvaneWWW.exe -d "$c/inetpub/wwwroot/cgi-bin/secure"
  printf '@echo off\n%s\n' "$guide_lines" | sed 's/$/\r/' >"$c/first-test.bat"
  wine_run "$prefix" 60 /dev/null "$c" cmd /c 'c:\first-test.bat' >"$out" 2>"$scratch/cgi.err" || true
  check "  run so, the program prints the page header first" \
    test "$(head -n 1 "$out")" = $'Content-type: text/html\r'
  check "  then the menu of the accounts" \
    grep -qF '<a href="/cgi-bin/secure/MorvaneWWW.exe?edit=carol">carol</a><BR>' "$out"
}
