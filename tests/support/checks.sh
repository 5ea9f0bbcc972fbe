# Pass/fail reporting for the shell tests: each check prints one line, and
# the failures are counted for the summary at the end.
#
#   check DESCRIPTION COMMAND...   runs COMMAND; "ok" or "FAIL" with DESCRIPTION
#   fail DESCRIPTION               counts a failure found otherwise
#   $failures                      the number of failures so far

failures=0

check() {
  local description=$1
  shift
  if "$@"; then
    echo "ok    $description"
  else
    echo "FAIL  $description"
    failures=$((failures + 1))
  fi
}

fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
