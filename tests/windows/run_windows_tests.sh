#!/usr/bin/env bash
# The Windows executables: cross-built with mingw-w64, checked for the DLLs
# they load, and run under Wine beside the Linux build. The password program
# of each system gets the same clear.txt files, and each system's hashes must
# verify with the other system's libcrypt.
#
# Usage: run_windows_tests.sh LINUX_BUILD_DIR   (tools/makepass, tests/checkpass, tests/process_tests)
# Settings: WINDOWS_PROCESS_TESTS, a GoogleTest filter of the process tests run
# under Wine (default: all of them but those left out below).
# The Windows build goes to $WINDOWS_BUILD (default build/windows); the
# package command is run too, and its password program is the one tested.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
linux_build=$(cd "$1" && pwd)
windows_build=${WINDOWS_BUILD:-$repo/build/windows}
# shellcheck source=tests/support/checks.sh
source "$here/../support/checks.sh"
# shellcheck source=tests/windows/wine_lib.sh
source "$here/wine_lib.sh"
# shellcheck source=tests/windows/cgi_cases.sh
source "$here/cgi_cases.sh"
# shellcheck source=tests/windows/server_cases.sh
source "$here/server_cases.sh"

# What the steps cost, for the summary (no check depends on it).
seconds_between() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.1f", to - from }'; }
started=$EPOCHREALTIME

"$repo/scripts/build-windows.sh" "$windows_build"
built=$EPOCHREALTIME
wine_start
template_made=$EPOCHREALTIME
mapfile -t executables < <(find "$windows_build" -name '*.exe' -not -path '*/CMakeFiles/*' | sort)

# --- What the executables load --------------------------------------------
# DLLs that Windows itself ships, as far as the programs need them. Anything
# else (the compiler's libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll)
# would have to lie beside the program: link it statically instead. A new
# system DLL the program comes to need is added here.
system_dlls=(kernel32.dll msvcrt.dll bcrypt.dll advapi32.dll user32.dll shell32.dll)

# Prints the DLLs that EXE imports and that are not the system's; an import
# table without kernel32.dll means it was not read, and is printed as such.
foreign_dlls() {
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
  if ! grep -qx kernel32.dll <<<"$dlls"; then
    echo "(no import table read)"
    return
  fi
  grep -vxF -f <(printf '%s\n' "${system_dlls[@]}") <<<"$dlls" || true
}

check "the Windows build made MorvaneWWW.exe, morvane-accounts.exe, makepass.exe and checkpass.exe" \
  test -f "$windows_build/MorvaneWWW.exe" -a -f "$windows_build/morvane-accounts.exe" \
  -a -f "$windows_build/tools/makepass.exe" -a -f "$windows_build/checkpass.exe"
for exe in "${executables[@]}"; do
  foreign=$(foreign_dlls "$exe")
  check "${exe#"$windows_build"/} loads only system DLLs${foreign:+ (not: ${foreign//$'\n'/ })}" test -z "$foreign"
done

scratch=$WINE_WORK/scratch
mkdir "$scratch"
# The check sees the runtime DLLs of a program linked without -static.
printf '#include <string>\nint main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()); }\n' \
  >"$scratch/dynamic.cpp"
x86_64-w64-mingw32-g++-posix -o "$scratch/dynamic.exe" "$scratch/dynamic.cpp"
# The CGI program starts for every request: it loads no DLL the command line alone needs.
check "MorvaneWWW.exe does not load shell32.dll (the command line's arguments)" \
  eval '! x86_64-w64-mingw32-objdump -p "$windows_build/MorvaneWWW.exe" | grep -qi "DLL Name: shell32.dll"'
check "a program that needs the compiler's runtime DLLs is caught" \
  grep -qx libstdc++-6.dll <<<"$(foreign_dlls "$scratch/dynamic.exe")"

# --- Under Wine ---------------------------------------------------------------
prefixed=$EPOCHREALTIME
wine_prefix win
prefix=$WINE_WORK/win
booted=$EPOCHREALTIME

# --- The package ----------------------------------------------------------------
package=$scratch/package.zip
if ! WINDOWS_BUILD=$windows_build "$repo/scripts/package-windows.sh" "$package" >"$scratch/package.log" 2>&1; then
  cat "$scratch/package.log"
fi
shipped=(INSTALL.txt MorvaneWWW.exe morvane-accounts.exe makepass.pif morvaneWWW.ini)
check "the package holds the programs, the sample configuration, the guide and the sums" \
  test "$(unzip -Z1 "$package" 2>/dev/null | sort)" = "$(printf '%s\n' "${shipped[@]}" SHA256SUMS.txt | sort)"
check "  its morvaneWWW.ini sets Location and Extras=YES under [Morvane], with CR LF" \
  cmp -s <(unzip -p "$package" morvaneWWW.ini) <(printf '[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n')
crlf_throughout() { [ -s "$1" ] && ! grep -qv $'\r$' "$1"; }
unzip -q "$package" -d "$scratch/unpacked"
cp "$scratch/unpacked/INSTALL.txt" "$scratch/INSTALL.txt"
check "  its guide has CR LF line ends throughout" crlf_throughout "$scratch/INSTALL.txt"
sums=$scratch/unpacked/SHA256SUMS.txt
check "  its SHA256SUMS.txt has CR LF line ends throughout" crlf_throughout "$sums"
check "  and names every other file once" \
  test "$(tr -d '\r' <"$sums" | sed 's/^[0-9a-f]\{64\}  //' | sort)" = "$(printf '%s\n' "${shipped[@]}" | sort)"
check "  with its SHA-256 sum as packed" sh -c "cd '$scratch/unpacked' && tr -d '\r' <SHA256SUMS.txt | sha256sum --quiet -c -"

# As installed from the package: the password program as c:\morvanewww\makepass.pif.
mkdir "$WINE_WORK/win.c/morvanewww"
unzip -q "$package" makepass.pif -d "$WINE_WORK/win.c/morvanewww"
cp "$windows_build/checkpass.exe" "$WINE_WORK/win.c/checkpass.exe"
mkdir -p "$WINE_WORK/linux/morvanewww"

folder_of() { # SYSTEM: the folder its password program runs in
  if [ "$1" = windows ]; then echo "$WINE_WORK/win.c/morvanewww"; else echo "$WINE_WORK/linux/morvanewww"; fi
}
run_makepass() { # SYSTEM
  if [ "$1" = windows ]; then
    wine_run "$prefix" 60 /dev/null "$(folder_of windows)" 'c:\morvanewww\makepass.pif'
  else
    (cd "$(folder_of linux)" && timeout -k 5 60 "$linux_build/tools/makepass" </dev/null)
  fi
}
verifies() { # SYSTEM HASH PASSWORD: SYSTEM's libcrypt finds that HASH is PASSWORD's
  printf '%s\n' "$3" >"$scratch/password.txt"
  if [ "$1" = windows ]; then
    wine_run "$prefix" 30 "$scratch/password.txt" "$WINE_WORK/win.c" 'c:\checkpass.exe' "$2"
  else
    timeout -k 5 30 "$linux_build/tests/checkpass" "$2" <"$scratch/password.txt"
  fi
}
# The files in FOLDER other than the program and the two exchange files.
strays() { find "$1" -mindepth 1 -not -name makepass.pif -not -name clear.txt -not -name encrypt.txt; }
# FILE holds HASH, in modular crypt form, and CR LF, nothing else.
holds_hash_line() { [[ $2 == \$*\$* ]] && cmp -s "$1" <(printf '%s\r\n' "$2"); }
method() { cut -d '$' -f 2 <<<"$1"; }

long=$(printf 'p%.0s' {1..511})
# Each case: what clear.txt holds | its bytes (printf format; "-": no file) |
# the password hashed ("-": the program must refuse and leave encrypt.txt be).
cases=(
  "a CR LF line"              'correct horse\r\nsecond line\r\n'  'correct horse'
  "an LF line"                'lf only\nsecond line\n'            'lf only'
  "a line with no line end"   'no end'                            'no end'
  "nothing"                   ''                                  ''
  "UTF-8"                     'p\303\244ssw\303\266rd\r\n'         'p\303\244ssw\303\266rd'
  "the longest password"      "$long\r\n"                         "$long"
  "one character more"        "${long}p\r\n"                      '-'
  "no clear.txt"              '-'                                 '-'
)
declare -A made settings
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  what=${cases[i]} clear=${cases[i + 1]} expected=${cases[i + 2]}
  for system in linux windows; do
    folder=$(folder_of "$system")
    rm -f "$folder/clear.txt"
    # shellcheck disable=SC2059 # the table's bytes are printf formats
    if [ "$clear" != - ]; then printf "$clear" >"$folder/clear.txt"; fi
    printf 'STALE\r\n' >"$folder/encrypt.txt"
    status=0
    run_makepass "$system" 2>"$scratch/stderr" || status=$? # a refusal's message is expected
    label="$system password program, clear.txt $what:"
    check "$label leaves no temporary file" test -z "$(strays "$folder")"
    if [ "$expected" = - ]; then
      check "$label refused" test "$status" = 1
      check "$label encrypt.txt left as it was" test "$(cat "$folder/encrypt.txt")" = $'STALE\r'
      continue
    fi
    check "$label exit status 0" test "$status" = 0
    hash=$(head -n 1 "$folder/encrypt.txt" | tr -d '\r')
    check "$label encrypt.txt is one CR LF line, a hash" holds_hash_line "$folder/encrypt.txt" "$hash"
    made[$system]=$hash
    settings[$system]+="${hash%\$*}"$'\n' # the method, its parameters and the salt
    # shellcheck disable=SC2059
    password=$(printf "$expected")
    for checker in linux windows; do
      check "$label the hash verifies with $checker libcrypt" verifies "$checker" "$hash" "$password"
    done
    other=$([ "$system" = linux ] && echo windows || echo linux)
    # shellcheck disable=SC2016 # expanded by eval
    check "$label but not for another password ($other)" eval '! verifies "$other" "$hash" "${password}x"'
  done
  if [ "$expected" != - ]; then
    check "clear.txt $what: both systems hash with the same method (\$$(method "${made[linux]}")\$)" \
      test "$(method "${made[linux]}")" = "$(method "${made[windows]}")"
  fi
done

for system in linux windows; do
  check "the $system password program draws a new salt each time" \
    test "$(sort <<<"${settings[$system]}" | uniq -d)" = ""
done

# SHA-512 hashes made elsewhere (with and without a rounds field).
# shellcheck disable=SC2016 # hashes, not expansions
sha512_hashes=(
  '$6$Qx7wIb3Zk0pLr2Tm$YyuL5pQvnuFuTKNSsnK3KebprnCa7m9sDqsTVJIuqOBVKgEintsoC24GiH7szLSBIbqalISjDxFlq7v/azHiS1'
  '$6$rounds=10000$Qx7wIb3Zk0pLr2Tm$S85PucdkXVCStu41GfJKwgqK2DM4Pa.p0cDUOFvsY5m9lS6ny9mt1l9ujcC45iyyGA7308akymNfIC1VHksRY0'
)
for hash in "${sha512_hashes[@]}"; do
  for checker in linux windows; do
    check "$checker libcrypt verifies ${hash:0:20}..." verifies "$checker" "$hash" 'sha-512 from Linux'
    # shellcheck disable=SC2016 # expanded by eval
    check "  and refuses another password" eval '! verifies "$checker" "$hash" "sha-512 from Linux!"'
  done
done

# --- MorvaneWWW.exe ---------------------------------------------------------------
cgi_started=$EPOCHREALTIME
cgi_cases
cgi_done=$EPOCHREALTIME
server_cases
server_done=$EPOCHREALTIME

# --- The unit tests for Windows --------------------------------------------------
# unit_tests.exe and admin_tests.exe (tests/windows/CMakeLists.txt says which
# files they hold), one Wine run each. Drive C: is the folder drives\c of
# drive Z:, named to the tests by MORVANE_TEST_DRIVES; the folder Wine gives
# as the temporary one is made on it. The files that hold only on Linux are
# not built for Windows (tests/windows/CMakeLists.txt names them and why).
unit_started=$EPOCHREALTIME
wine_prefix unit
unit_drives=$WINE_WORK/unit.z
mkdir -p "$unit_drives/drives"
mv "$WINE_WORK/unit.c" "$unit_drives/drives/c"
wine_map_drive "$WINE_WORK/unit" c "$unit_drives/drives/c"
wine_map_drive "$WINE_WORK/unit" z "$unit_drives"
mkdir -p "$unit_drives/drives/c/users/$(id -un)/AppData/Local/Temp"
for program in unit_tests admin_tests; do
  cp "$windows_build/tests/windows/$program.exe" "$unit_drives/"
  log=$scratch/$program.log
  status=0
  MORVANE_TEST_DRIVES='Z:\drives' wine_run "$WINE_WORK/unit" 600 /dev/null "$unit_drives" "Z:\\$program.exe" \
    --gtest_brief=1 >"$log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then tail -n 80 "$log"; fi
  check "$program.exe passes under Wine" test "$status" = 0
done
unit_done=$EPOCHREALTIME

# --- The process tests against MorvaneWWW.exe --------------------------------------
# The Linux build's process tests, each run started through the Wine launcher
# (tests/windows/wine_launcher.sh) with the test's drive folders as the
# prefix's drives, so that the same expected bytes hold. Left out, by name,
# what cannot hold under Windows or Wine:
linux_only=(
  # The Linux build shows the interactive notice on standard error; Windows
  # shows a message box (the "interactive" cases above).
  'CommandLines/InteractiveNotice.*'
  # A Windows environment holds no entry without "=".
  'Requests/ErrorPageRun.IsWrittenExactly/EntryWithoutEquals'
  'Requests/BadInputTest.EndsCleanly/EnvironmentEntryWithoutEquals'
  # Wine hands the Linux environment on through its own character conversion:
  # bytes that are no UTF-8 do not arrive as the test sent them.
  'Requests/BadInputTest.EndsCleanly/HighBytesInQuery'
  # Linux permission bits of clear.txt; its Windows access list is checked above.
  'AdminUpdate.AddWithPasswordWritesEveryKeyAndTheProgramsAnswer'
  # Linux signals (SIGTERM, SIGINT, SIGHUP); TerminateProcess is checked above.
  'AdminUpdate.TheClearPasswordIsGoneWhenTheRunIsToldToStopWhileItWaits'
  'MultipartUpload.UploadsAreGoneWhenTheRunIsToldToStop'
  # Folder names holding "<" and ">", which Windows file names cannot.
  'RequestLayerProcess.ExecutablePathInWindowsForm'
  # Linux file modes and hard links of the backups; on Windows a backup is a
  # copy with the account's own access list, checked above.
  'ExtrasBackups.BackupsAreReadableByTheProgramsAccountAloneWhateverTheFilesModeWas'
  # A Linux link planted as the account file: Windows refuses a link out of
  # the folder by its reparse point, which Wine does not show for Linux links.
  'AdminUpdate.ALinkToAFileOutsideTheAccountFolderIsNeverWrittenThrough'
  # Needs its runs side by side (all past the first look before one writes);
  # the launcher takes runs in turn, the drives being the prefix's.
  'ExtrasEdit.OfChangesMadeFromTheSameFormAtOnceExactlyOneIsWritten'
  # A Linux path outside the emulated drives; Windows has no such thing.
  'AccountsCommand.AnAccountFileOutsideTheEmulatedDrivesIsAUsageError'
)
wine_prefix proc
mkdir "$WINE_WORK/default-root"
process_log=$scratch/process_tests.log
process_status=0
# Each run's time-out (the check that nothing hangs) is stretched fourfold:
# under Wine on a busy machine the upload of 10,000 tiny files alone took
# longer than the 30 seconds a native run is given.
MORVANE_TEST_TIMEOUT_SCALE=4 \
MORVANE_TEST_LAUNCHER=$here/wine_launcher.sh MORVANE_WINE_PREFIX=$WINE_WORK/proc \
  MORVANE_WINE_EXE=$windows_build/MorvaneWWW.exe MORVANE_WINE_ACCOUNTS_EXE=$windows_build/morvane-accounts.exe \
  MORVANE_WINE_LOADER=$WINE_LOADER \
  MORVANE_WINE_HOME=$WINE_WORK/home MORVANE_WINE_DEFAULT_ROOT=$WINE_WORK/default-root \
  timeout -k 10 1800 "$linux_build/tests/process_tests" \
  --gtest_filter="${WINDOWS_PROCESS_TESTS:-*}-$(IFS=:; echo "${linux_only[*]}")" >"$process_log" 2>&1 || process_status=$?
grep -E '^\[  (FAILED|PASSED)  \]' "$process_log" | sort -u || true
if [ "$process_status" != 0 ]; then
  # Each failed test's own lines, then the end of the log.
  awk '/^\[ RUN      \]/ { block = "" } { block = block $0 "\n" } /^\[  FAILED  \] .*\(/ { printf "%s", block }' "$process_log" |
    cut -c1-600 | head -n 400
  tail -n 20 "$process_log"
fi
check "the process tests pass against MorvaneWWW.exe under Wine" test "$process_status" = 0
process_done=$EPOCHREALTIME

check "no Wine process outlives the run" wine_finish
echo "Windows part: $(seconds_between "$started" "$EPOCHREALTIME") s in all" \
  "(build $(seconds_between "$started" "$built") s," \
  "template prefix $(seconds_between "$built" "$template_made") s," \
  "a prefix copied and booted $(seconds_between "$prefixed" "$booted") s," \
  "MorvaneWWW.exe cases $(seconds_between "$cgi_started" "$cgi_done") s," \
  "through lighttpd $(seconds_between "$cgi_done" "$server_done") s," \
  "the unit tests $(seconds_between "$unit_started" "$unit_done") s," \
  "the process tests $(seconds_between "$unit_done" "$process_done") s)"
echo "MorvaneWWW.exe under Wine: $cgi_start_ms ms a run (the menu, mean of 5, wineserver running)"
echo "Windows executables: $(for exe in "${executables[@]}"; do printf '%s %s KB  ' "${exe##*/}" $(($(stat -c %s "$exe") / 1024)); done)"

if [ "$failures" -ne 0 ]; then
  echo "$failures Windows check(s) failed"
  exit 1
fi
echo "all Windows checks passed"
