#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; cross-builds the Windows executables and runs them under
# Wine. Installs what it needs first. The build folders and their options are
# the presets of CMakePresets.json.
#
# Usage: ./test.sh         every test (what CI runs)
#        ./test.sh quick   the sanitizer build's unit, application and process
#                          tests only, side by side (a few minutes after a build)
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  "" | quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh test

build=build/test
cmake --preset test >/dev/null
cmake --build --preset test -j"$(nproc)"

# The unit, application and process tests of the sanitizer build, side by
# side: the process tests in as many shards as there are processors, the
# other two beside them. (ctest --preset quick runs the same cases one
# process each, which is slower; it is for -R and reruns.)
run_tests() {
  local logs=$build/test-logs shards=$(nproc) status=0 pids=() names=() i
  rm -rf "$logs" && mkdir -p "$logs"
  ( "$build/tests/unit_tests" --gtest_brief=1 && "$build/tests/admin_tests" --gtest_brief=1 ) >"$logs/unit+admin" 2>&1 &
  pids+=($!) names+=(unit+admin)
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$build/tests/process_tests" --gtest_brief=1 >"$logs/process.$i" 2>&1 &
    pids+=($!) names+=("process.$i")
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      grep -h -E '^\[  (PASSED|SKIPPED) ' "$logs/${names[$i]}" | sed "s/^/${names[$i]}: /"
    else
      status=1
      echo "${names[$i]} failed:"
      cat "$logs/${names[$i]}"
    fi
  done
  return "$status"
}
run_tests
[ "${1:-}" = quick ] && exit 0

# The build a user makes with no options (release, tests included) must
# succeed too; here every warning of it is an error.
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
# That build's program is the one shipped (static, its functions placed by
# lld): the whole-run tests run against it too.
build/default/tests/process_tests --gtest_brief=1

# The Windows build (mingw-w64, build/windows) and its executables under Wine.
tests/windows/run_windows_tests.sh "$build"

# The program behind the real web server.
tests/server/server_test.sh "$build"
# The run command's set-up as root, against links planted by the server's user (skipped when not root).
tests/server/setup_links_test.sh "$build"
# Under load and faults: concurrent updates, killed updates, a full disk, a read-only folder.
tests/stress/stress_test.sh "$build"
# In a real browser.
tests/browser/run_browser_test.sh "$build"
fuzz/run-brief.sh # every fuzz target briefly (clang, separate build in build/fuzz); fails on a finding
