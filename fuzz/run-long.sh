#!/usr/bin/env bash
# Runs fuzz targets for as long as asked, one after the other on one core,
# keeping each target's growing corpus in build/fuzz-long/ between sessions.
#   fuzz/run-long.sh SECONDS [TARGET...]     (all targets when none is named;
#   targets: query_string accept_info multipart multipart_small_window profile profile_scan)
#   FUZZ_WORKERS=N runs each target in N worker processes (one per core).
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds=${1:?usage: run-long.sh SECONDS [TARGET...]}
shift
targets=("$@")
build_fuzzers >/dev/null
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
work="$repo/build/fuzz-long"
mkdir -p "$work"
status=0
for target in "${targets[@]}"; do
  log="$work/$target-$(date -u +%Y%m%dT%H%M%S).log"
  echo "fuzz $target for ${seconds}s, log $log"
  started=$SECONDS # FUZZ_RUNS may end the run before its time
  if run_target "$target" "$work/corpus/$target" "$work/artifacts/$target" "$seconds" "$log"; then
    echo "fuzz $target: $(executions_in "$log") executions in $((SECONDS - started))s, no finding"
  else
    echo "fuzz $target: FINDING (log $log, input in $work/artifacts/$target)"
    status=1
  fi
done
exit $status
