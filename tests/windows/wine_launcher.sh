#!/usr/bin/env bash
# The process tests' launcher for the Windows build (MORVANE_TEST_LAUNCHER,
# read by tests/support/process_runner.cpp): runs PROGRAM [ARG...], which the
# tests name by the Linux build's MorvaneWWW.exe (or a copy of it in their
# drives) or morvane-accounts, as the Windows program under Wine, with the prefix's drives
# made the test's own drive folders, so that the same expected bytes hold.
#
#   MORVANE_ROOT            the test's drives: $MORVANE_ROOT/c is C:, and so
#                           on for every one-letter folder in it (default:
#                           MORVANE_WINE_DEFAULT_ROOT, a scratch folder)
#   MORVANE_WINE_PREFIX     the Wine prefix, its wineserver running; one run at a time
#   MORVANE_WINE_EXE        the Windows MorvaneWWW.exe
#   MORVANE_WINE_ACCOUNTS_EXE  the Windows morvane-accounts.exe, run for the
#                           Linux build's morvane-accounts
#   MORVANE_WINE_LOADER     Wine's loader (/usr/lib/wine/wine64)
#   MORVANE_WINE_HOME       HOME for Wine
#
# The executable lies where the test expects it: a copy of the test's own in
# its drives is overwritten with the Windows one; the Linux build's path P
# becomes C:P, a copy in $MORVANE_ROOT/c (the error page names
# "C:" and the build path, as on Linux). C: keeps a link to the prefix's
# "windows" folder, which Wine needs, while the program runs. The launcher
# waits for Wine and passes SIGTERM, SIGINT and SIGHUP on; a SIGKILL (a test's
# time limit) leaves the program running until wine_finish ends it. Runs
# take turns, since the drives are the prefix's: tests that start runs side
# by side (concurrent updates) see them one after the other under Wine.
set -euo pipefail
program=$1
shift
prefix=$MORVANE_WINE_PREFIX exe=$MORVANE_WINE_EXE loader=$MORVANE_WINE_LOADER home=$MORVANE_WINE_HOME
root=${MORVANE_ROOT:-$MORVANE_WINE_DEFAULT_ROOT}
unset MORVANE_WINE_PREFIX MORVANE_WINE_EXE MORVANE_WINE_LOADER MORVANE_WINE_HOME MORVANE_WINE_DEFAULT_ROOT

# MorvaneWWW.exe and the command line run as their Windows builds; other
# programs (the tests' hash checker) as they are.
name=${program##*/}
# The command line's arguments are text: Wine reads them as UTF-8, as a
# Linux terminal gives them, into the UTF-16 command line Windows passes on.
# (MorvaneWWW.exe takes none, and its environment's bytes pass as before.)
locale=()
case ${name,,} in
  morvanewww.exe) ;;
  morvane-accounts)
    exe=$MORVANE_WINE_ACCOUNTS_EXE
    locale=(LC_ALL=C.UTF-8)
    ;;
  *) exec "$program" "$@" ;;
esac
unset MORVANE_WINE_ACCOUNTS_EXE

# The drives are the prefix's, one set at a time: runs take turns (a test's
# runs side by side follow each other here).
exec 9>"$prefix/launcher.lock"
flock 9

case $program in
  "$root"/[a-z]/*)
    rest=${program#"$root"/}
    letter=${rest:0:1}
    rest=${rest:2}
    ;;
  /*)
    letter=c
    rest=${program#/}
    ;;
  *)
    echo "wine_launcher: not an absolute path: $program" >&2
    exit 127
    ;;
esac
# The copy made for a program outside the drives goes again after the run,
# with the folders made for it, so that the test finds its drives as it left them.
made="" mirror=""
target=$root/$letter/$rest
if [ "$letter/$rest" != "${program#"$root"/}" ]; then
  mirror=$target
  first=${rest%%/*}
  [ -e "$root/c/$first" ] || made=$root/c/$first
fi
# Windows starts a program by a name that ends in .exe.
if [[ ${target,,} != *.exe ]]; then
  target+=.exe
  rest+=.exe
fi
mkdir -p "${target%/*}"
cp -f "$exe" "$target"
windows_path="${letter^^}:\\${rest//\//\\}"
# A path in the test's drives given as an argument (a file to import, to
# export to, an account file) is named as Windows names it there.
arguments=()
for argument in "$@"; do
  if [[ $argument == "$root"/[a-z]/* ]]; then
    inside=${argument#"$root"/}
    argument="${inside:0:1}"
    argument="${argument^^}:\\${inside:2}"
    argument=${argument//\//\\}
  fi
  arguments+=("$argument")
done

mkdir -p "$root/c"
[ -e "$root/c/windows" ] || ln -sfn "$prefix/drive_c/windows" "$root/c/windows"
rm -f "$prefix"/dosdevices/?:
for drive in "$root"/[a-z]; do
  [ -d "$drive" ] && ln -sfn "$drive" "$prefix/dosdevices/${drive##*/}:"
done

cd "$root/$letter"
env -u DISPLAY -u WAYLAND_DISPLAY ${locale[@]+"${locale[@]}"} WINEPREFIX="$prefix" WINEDEBUG=-all HOME="$home" \
  WINEDLLOVERRIDES=winemenubuilder.exe=d "$loader" "$windows_path" ${arguments[@]+"${arguments[@]}"} <&0 &
child=$!
# (Standard input is named: a job in the background would have /dev/null.)
# A signal for the launcher is the program's.
for signal in TERM INT HUP; do
  # shellcheck disable=SC2064 # the signal's name now
  trap "kill -$signal $child 2>/dev/null" "$signal"
done
status=0
while :; do
  wait "$child" && status=0 || status=$?
  kill -0 "$child" 2>/dev/null || break
done
rm -f "$root/c/windows"
[ -z "$mirror" ] || rm -f "$mirror"
[ -z "$made" ] || rm -rf "$made"
exit "$status"
