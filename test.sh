#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; cross-builds the Windows executables and runs them under
# Wine. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh test

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure)

# The build a user makes with no options (release, tests included) must
# succeed too; here every warning of it is an error.
cmake -S . -B build/default -DMORVANE_WERROR=ON >/dev/null
cmake --build build/default -j"$(nproc)"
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
