# shellcheck shell=bash
# Running the Windows executables under Wine in the tests. Source it, then:
#
#   wine_start                 makes the run's folder $WINE_WORK and the
#                              template prefix in it (wineboot -i); the EXIT
#                              trap it sets calls wine_finish, so that nothing
#                              is left running or lying about after a failure
#   wine_prefix NAME           the prefix $WINE_WORK/NAME, copied from the
#                              template (hard links; registry files copied),
#                              with drive C: the folder $WINE_WORK/NAME.c
#                              (which keeps the prefix's "windows" folder) and
#                              no other drive; its wineserver runs until the
#                              end (wineserver -p) and it is booted (about a
#                              second), so each program after that starts fast
#   wine_map_drive PREFIX LETTER FOLDER   drive LETTER: is FOLDER from the next
#                              program on
#   wine_run PREFIX SECONDS INPUT FOLDER PROGRAM [ARG...]
#                              runs PROGRAM (a Windows path, or a Linux path
#                              on one of the prefix's drives) with FOLDER (a
#                              Linux folder on one of its drives) as current
#                              folder and standard input from the file INPUT
#                              (/dev/null for none); ended after SECONDS; its
#                              exit status is PROGRAM's, 124 on the time limit
#   wine_finish                stops every wineserver of the run (wineserver
#                              -k), waits for their processes to end, removes
#                              $WINE_WORK; fails if a process had to be killed
#
# WINEDEBUG=-all keeps Wine's own notes out of the programs' output; HOME is
# $WINE_WORK/home, so nothing of the run lands in the user's home; DISPLAY
# is never passed on, so a message box returns at once instead of waiting for
# a click. Every Wine program runs under a time limit with standard input from
# a file.
WINE_LOADER=${WINE_LOADER:-/usr/lib/wine/wine64}
WINE_WORK=
WINE_PREFIXES=()

# Wine in the environment of every program started here: the user's home is
# the run's own folder, and no menu entries are made for what Wine installs.
wine_env() { # wine_env PREFIX COMMAND...
  local prefix=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all HOME="$WINE_WORK/home" \
    WINEDLLOVERRIDES=winemenubuilder.exe=d "$@"
}

wine_start() {
  WINE_WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvane-wine.XXXXXX")
  trap 'wine_exit $?' EXIT
  mkdir "$WINE_WORK/home"
  local template=$WINE_WORK/template
  if ! wine_env "$template" timeout -k 10 180 wineboot -i </dev/null >/dev/null 2>&1; then
    echo "wineboot could not make the template prefix" >&2
    return 1
  fi
  # The template's registry is written when its wineserver ends; stopping
  # it (rather than waiting for it to stop by itself) saves seconds.
  WINE_PREFIXES+=("$template")
  wine_stop_server "$template"
}

wine_prefix() {
  local name=$1 prefix=$WINE_WORK/$1
  cp -al "$WINE_WORK/template" "$prefix"
  # Wine rewrites its registry files: copies, so the template keeps its own.
  local file
  for file in "$WINE_WORK/template"/*.reg; do
    cp --remove-destination "$file" "$prefix/${file##*/}"
  done
  rm -f "$prefix"/dosdevices/?:
  mkdir "$WINE_WORK/$name.c"
  ln -s "$prefix/drive_c/windows" "$WINE_WORK/$name.c/windows"
  wine_map_drive "$prefix" c "$WINE_WORK/$name.c"
  WINE_PREFIXES+=("$prefix")
  # The server and the services that the boot starts keep no test's output open.
  wine_env "$prefix" timeout -k 5 30 wineserver -p </dev/null >/dev/null 2>&1
  wine_env "$prefix" timeout -k 5 120 wineboot </dev/null >/dev/null 2>&1
}

wine_map_drive() { # PREFIX LETTER FOLDER
  ln -sfn "$3" "$1/dosdevices/${2,,}:"
}

wine_run() { # PREFIX SECONDS INPUT FOLDER PROGRAM [ARG...]
  local prefix=$1 seconds=$2 input=$3 folder=$4
  shift 4
  (cd "$folder" && wine_env "$prefix" timeout -k 5 "$seconds" "$WINE_LOADER" "$@" <"$input")
}

# The processes whose environment names PREFIX.
wine_processes() {
  # Without WINEPREFIX in this shell's environment, the search finds not itself.
  (
    unset WINEPREFIX
    grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null | sed 's,^/proc/\([0-9]*\)/environ$,\1,' || true
  )
}

# Stops PREFIX's wineserver and waits for its processes to end; any still
# there after ten seconds are killed, and then it fails.
wine_stop_server() {
  local pids pid
  wine_env "$1" timeout -k 5 20 wineserver -k </dev/null >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    pids=$(wine_processes "$1")
    [ -z "$pids" ] && return 0
    sleep 0.1
  done
  echo "Wine processes of $1 outlived wineserver -k; ending them:" >&2
  for pid in $pids; do echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2; done
  # shellcheck disable=SC2086 # one process id a word
  kill -KILL $pids 2>/dev/null || true
  return 1
}

wine_finish() {
  local finished=0 prefix
  for prefix in "${WINE_PREFIXES[@]}"; do
    wine_stop_server "$prefix" || finished=1
  done
  WINE_PREFIXES=()
  if [ -n "$WINE_WORK" ]; then
    # Debian's Wine keeps the servers' sockets in a folder of the temporary
    # folder that the prefix's file "wineserver" names; the copies share the
    # template's.
    local sockets
    sockets=$(cat "$WINE_WORK/template/wineserver" 2>/dev/null || true)
    if [[ $sockets =~ ^wine-[A-Za-z0-9]+$ ]]; then
      rm -rf "${TMPDIR:-/tmp}/$sockets" "/tmp/$sockets"
    fi
    rm -rf "$WINE_WORK"
  fi
  WINE_WORK=
  return "$finished"
}

wine_exit() { # the EXIT trap: the script's status, failed if Wine had to be killed
  wine_finish || exit 1
  exit "$1"
}
