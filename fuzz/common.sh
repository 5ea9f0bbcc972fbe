# Shared by run-brief.sh and run-long.sh: builds the fuzz targets and knows
# how each one is run. Sourced, not run.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_build="$repo/build/fuzz"

build_fuzzers() {
  (cd "$repo" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2)
  # Every target the build made.
  all_targets=()
  for binary in "$fuzz_build"/fuzz/fuzz_*; do
    if [ -x "$binary" ]; then all_targets+=("$(basename "$binary" | sed 's/^fuzz_//')"); fi
  done
}

# The seed corpus of a target.
seeds_of() {
  case "$1" in
    multipart_small_window) echo "$repo/fuzz/corpus/multipart" ;;
    *) echo "$repo/fuzz/corpus/$1" ;;
  esac
}

# The options of one target beyond the common ones.
target_options() {
  case "$1" in
    # Bodies past the 30000-byte window reach its top-up and carry-over logic.
    multipart) echo "-dict=$repo/fuzz/multipart.dict -max_len=40000" ;;
    # A window of 256 characters: a few hundred bytes cross its edges.
    multipart_small_window) echo "-dict=$repo/fuzz/multipart.dict -max_len=4096" ;;
    profile) echo "-max_len=8192" ;;
    *) echo "-max_len=8192" ;;
  esac
}

# run_target TARGET CORPUS_DIR ARTIFACT_DIR SECONDS LOG: fuzzes from a copy of
# the seed corpus kept in CORPUS_DIR; non-zero status on a finding.
run_target() {
  local target=$1 corpus=$2 artifacts=$3 seconds=$4 log=$5
  mkdir -p "$corpus" "$artifacts"
  cp -n "$(seeds_of "$target")"/* "$corpus"/ 2>/dev/null || true
  # Files the target makes go to a folder in memory, removed afterwards.
  local scratch status=0
  scratch=$(mktemp -d /dev/shm/morvane-fuzz-XXXXXX 2>/dev/null || mktemp -d)
  # More than one worker: libFuzzer's fork mode, one run whose worker
  # processes fuzz the same corpus and report one total.
  local extra=()
  if [ "${FUZZ_WORKERS:-1}" -gt 1 ]; then extra+=(-fork="$FUZZ_WORKERS"); fi
  # FUZZ_RUNS=N ends the run after N executions if the time has not run out first.
  if [ -n "${FUZZ_RUNS:-}" ]; then extra+=(-runs="$FUZZ_RUNS"); fi
  # shellcheck disable=SC2046
  MORVANE_FUZZ_SCRATCH="$scratch" "$fuzz_build/fuzz/fuzz_$target" "$corpus" $(target_options "$target") \
    "${extra[@]}" -max_total_time="$seconds" -reload=0 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  return $status
}

# The executions a finished run reached, from its log.
executions_in() {
  local count
  count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1)
  # Fork mode prints its running total as "#N: cov: ..." instead.
  [ -n "$count" ] || count=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$1" | tail -1)
  echo "$count"
}
