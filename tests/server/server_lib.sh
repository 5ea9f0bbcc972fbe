# Starting and stopping a lighttpd that serves MorvaneWWW from a fresh data
# folder on a free 127.0.0.1 port, for the server and browser tests.
#
#   start_server BUILD_DIR [plain]
#                             sets SERVER_DATA, SERVER_PORT, SERVER_PID, SERVER_URL,
#                             SERVER_USER, SERVER_PASSWORD; with "plain" the
#                             configuration turns the extras off (set_extras turns them on)
#   set_extras YES|NO         rewrites the configuration with Extras=YES or without Extras
#   stop_server               stops it and removes the data folder

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The configuration of the data folder, as the set-up makes it but for the extras;
# the program reads it afresh on every request.
set_extras() {
  local extras=
  [ "$1" = YES ] && extras='Extras=YES\r\n'
  mkdir -p "$SERVER_DATA/root/c/morvanewww"
  printf "[Morvane]\r\nLocation=D:\\\\ftp\r\n$extras" >"$SERVER_DATA/root/c/morvanewww/morvaneWWW.ini.new"
  chmod 0644 "$SERVER_DATA/root/c/morvanewww/morvaneWWW.ini.new"
  mv -f "$SERVER_DATA/root/c/morvanewww/morvaneWWW.ini.new" "$SERVER_DATA/root/c/morvanewww/morvaneWWW.ini"
}

start_server() {
  local build=$1 mode=${2:-} attempt
  SERVER_DATA=$(mktemp -d /tmp/morvane-server-XXXXXX)
  if [ "$mode" = plain ]; then set_extras NO; fi
  for attempt in $(seq 20); do
    # Below 32768: the request record keeps SERVER_PORT as a 16-bit signed number.
    SERVER_PORT=$((20000 + RANDOM % 12000))
    port_in_use "$SERVER_PORT" && continue
    "$source_dir/scripts/prepare-data.sh" "$SERVER_DATA" "$build" "$SERVER_PORT"
    lighttpd -D -f "$SERVER_DATA/lighttpd.conf" 2>>"$SERVER_DATA/lighttpd.stderr" &
    SERVER_PID=$!
    local wait
    for wait in $(seq 100); do
      if port_in_use "$SERVER_PORT"; then break; fi
      kill -0 "$SERVER_PID" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$SERVER_PID" 2>/dev/null && port_in_use "$SERVER_PORT"; then
      SERVER_URL="http://127.0.0.1:$SERVER_PORT"
      SERVER_USER=$(sed -n 's/^user: //p' "$SERVER_DATA/credentials.txt")
      SERVER_PASSWORD=$(sed -n 's/^password: //p' "$SERVER_DATA/credentials.txt")
      return 0
    fi
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  done
  echo "could not start lighttpd:" >&2
  cat "$SERVER_DATA/lighttpd.stderr" "$SERVER_DATA/logs/"* >&2 || true
  return 1
}

stop_server() {
  if [ -n "${SERVER_PID:-}" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=
  fi
  if [ -n "${SERVER_DATA:-}" ]; then
    rm -rf "$SERVER_DATA"
    SERVER_DATA=
  fi
}
