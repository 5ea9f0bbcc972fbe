# Shared by run-brief.sh and run-long.sh: builds the fuzz targets and knows
# how each one is run. Sourced, not run.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_build="$repo/build/fuzz"

all_targets=()
for source in "$repo"/fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  all_targets+=("$name")
done

build_fuzzers() {
  cmake -S "$repo" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DMORVANE_FUZZERS=ON -DMORVANE_STATIC=OFF -DMORVANE_TESTS=OFF -DMORVANE_SANITIZE=OFF >/dev/null
  cmake --build "$fuzz_build" -j2 --target fuzzers
}

# The options of one target beyond the common ones.
target_options() {
  case "$1" in
    # Bodies past the 30000-byte window reach its top-up and carry-over logic.
    multipart) echo "-dict=$repo/fuzz/multipart.dict -max_len=40000" ;;
    profile) echo "-max_len=8192" ;;
    *) echo "-max_len=8192" ;;
  esac
}

# run_target TARGET CORPUS_DIR ARTIFACT_DIR SECONDS LOG: fuzzes from a copy of
# the seed corpus kept in CORPUS_DIR; non-zero status on a finding.
run_target() {
  local target=$1 corpus=$2 artifacts=$3 seconds=$4 log=$5
  mkdir -p "$corpus" "$artifacts"
  cp -n "$repo/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  # shellcheck disable=SC2046
  "$fuzz_build/fuzz/fuzz_$target" "$corpus" $(target_options "$target") \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1
}

# The executions a finished run reached, from its log.
executions_in() {
  sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1
}
