# shellcheck shell=bash
# shellcheck disable=SC2154 # $prefix, $package, $scratch, $windows_build, $repo: the sourcing script's
# End to end: lighttpd runs MorvaneWWW.exe from the package through Wine as
# the CGI for ".exe", behind Basic authentication, configured from the run
# command's own lighttpd configuration (deploy/lighttpd.conf.in) with Wine as
# the interpreter. Sourced by run_windows_tests.sh once its prefix $prefix
# runs; uses its check and verifies functions and $package, $scratch, $repo.
# C: is the folder $WINE_WORK/win.c (the web root and c:\morvanewww in it),
# D: the account folder's drive.

server_cases() {
  local c=$WINE_WORK/win.c d=$WINE_WORK/server.d data=$scratch/server
  local docroot=$c/inetpub/wwwroot
  mkdir -p "$docroot/cgi-bin/secure" "$d/ftp" "$data/logs"
  wine_map_drive "$prefix" d "$d"
  unzip -q -o "$package" MorvaneWWW.exe -d "$docroot/cgi-bin/secure"
  unzip -q -o "$package" makepass.pif -d "$c/morvanewww"
  printf '[Morvane]\r\nLocation=D:\\ftp\r\n' >"$c/morvanewww/morvaneWWW.ini"
  printf '[USER=alice]\r\nPassword=old\r\nEnable=YES\r\n' >"$d/ftp/morvane.ini"
  local user=admin password
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  printf '%s\n' "$password" | htpasswd -i -c -B "$data/htpasswd" "$user" 2>/dev/null

  local port server_pid=
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 12000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    # The run command's configuration, with Wine in the place of the drives'
    # variable and of running the program directly.
    sed -e "s|@PORT@|$port|g" -e "s|@DOCROOT@|$docroot|g" -e "s|@LOGS@|$data/logs|g" \
      -e "s|@HTPASSWD@|$data/htpasswd|g" -e "s|@HEADERS@|$repo/deploy/response-headers.lua|g" \
      -e "s|^setenv.add-environment = .*|setenv.add-environment = ( \"WINEPREFIX\" => \"$prefix\", \"WINEDEBUG\" => \"-all\", \"HOME\" => \"$WINE_WORK/home\", \"WINEDLLOVERRIDES\" => \"winemenubuilder.exe=d\" )|" \
      -e "s|cgi.assign = ( \".exe\" => \"\" )|cgi.assign = ( \".exe\" => \"$WINE_LOADER\" )|" \
      "$repo/deploy/lighttpd.conf.in" >"$data/lighttpd.conf"
    lighttpd -D -f "$data/lighttpd.conf" </dev/null >/dev/null 2>>"$data/lighttpd.stderr" &
    server_pid=$!
    for _ in $(seq 100); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.05
    done
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  done
  check "lighttpd serves MorvaneWWW.exe through Wine" test -n "$server_pid"
  if [ -z "$server_pid" ]; then
    cat "$data/lighttpd.stderr" >&2 || true
    return
  fi

  local url=http://127.0.0.1:$port exe
  exe=$url/cgi-bin/secure/MorvaneWWW.exe
  local login=(-u "$user:$password")
  check "through lighttpd: no credentials, 401" \
    test "$(curl -s -o /dev/null -w '%{http_code}' "$exe")" = 401
  local menu
  menu=$(curl -s -D "$scratch/server-headers" "${login[@]}" "$exe")
  check "  with credentials: the menu, with alice's link" \
    grep -qF $'<a href="/cgi-bin/secure/MorvaneWWW.exe?edit=alice">alice</a><BR>\r' <<<"$menu"
  check "  with the security headers of every response" \
    test "$(tr -d '\r' <"$scratch/server-headers" | grep -cxF -e 'X-Frame-Options: DENY' -e 'Cache-Control: no-store' \
      -e 'X-Content-Type-Options: nosniff' -e 'Referrer-Policy: same-origin' \
      -e "Content-Security-Policy: default-src 'none'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'")" = 5
  local page
  page=$(curl -s "${login[@]}" -H "Origin: $url" --data-raw 'UserName=alice&Password=from+the+web&Enable=YES' "$exe")
  check "  a same-site update is recorded" grep -q '<h1>Add/Update is complete</h1>' <<<"$page"
  local hash
  hash=$(sed -n '/^\[USER=alice\]/,/^\[/s/^Password=\(.*\)\r$/\1/p' "$d/ftp/morvane.ini" | head -n 1)
  check "  with a hash that Linux libcrypt verifies" verifies linux "$hash" 'from the web'
  cp "$d/ftp/morvane.ini" "$scratch/server-before.ini"
  page=$(curl -s "${login[@]}" -H 'Origin: http://evil.example' --data-raw 'UserName=alice&Password=evil&Enable=YES' "$exe")
  check "  a cross-site post is refused" grep -qF 'The form was not posted from a page of this web site' <<<"$page"
  check "  and changes nothing" cmp -s "$scratch/server-before.ini" "$d/ftp/morvane.ini"

  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  wine_map_drive "$prefix" d "$WINE_WORK/none"
}
