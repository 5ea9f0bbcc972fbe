#!/usr/bin/env bash
# Runs every fuzz target for a short fixed time from a copy of its seed corpus
# (45 s each unless FUZZ_SECONDS says otherwise); fails on any finding.
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds=${FUZZ_SECONDS:-45}
build_fuzzers >/dev/null

work="$repo/build/fuzz-brief"
rm -rf "$work"
status=0
for target in "${all_targets[@]}"; do
  log="$work/$target.log"
  mkdir -p "$work"
  if run_target "$target" "$work/corpus/$target" "$work/artifacts/$target" "$seconds" "$log"; then
    echo "fuzz $target: $(executions_in "$log") executions in ${seconds}s, no finding"
  else
    echo "fuzz $target: FINDING (log $log, input in $work/artifacts/$target)"
    grep -E 'ERROR|invariant broken|SUMMARY' "$log" | head -5 || true
    status=1
  fi
done
exit $status
