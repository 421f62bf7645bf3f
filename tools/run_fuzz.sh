#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for its share of a given time,
# under the sanitizers the build was made with, and shows the coverage each
# target reached: libFuzzer's "cov" (code edges) and "ft" (features).
#
# Usage: tools/run_fuzz.sh BUILD_DIR TOTAL_SECONDS
#
# The targets are the programs fuzz_NAME built from tests/fuzz/fuzz_NAME.cpp;
# each runs for TOTAL_SECONDS divided by their number. A target starts from
# its seed corpus: the files of tests/fuzz/corpus/NAME and the files that
# tests/fuzz/fuzz_NAME.seeds names (one pattern a line, relative to the
# repository). tests/fuzz/fuzz_NAME.options, when present, holds further
# libFuzzer options for it (such as -max_len=8192). The inputs it finds go to
# BUILD_DIR/corpus/NAME and are kept for the next run; a crashing input is
# left in BUILD_DIR with its log, and the run fails.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR TOTAL_SECONDS" >&2
  exit 2
fi
repository="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
total_seconds=$2

targets=()
for source in "$repository"/tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
share=$((total_seconds / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

for target in "${targets[@]}"; do
  name=${target#fuzz_}
  if [ ! -x "$build/$target" ]; then
    echo "$0: $target is not built in $build" >&2
    exit 1
  fi
  work="$build/corpus/$name"
  mkdir -p "$work"
  seed_list="$repository/tests/fuzz/$target.seeds"
  if [ -f "$seed_list" ]; then
    while IFS= read -r pattern; do
      [ -n "$pattern" ] || continue
      # The pattern is a glob of the repository's own files.
      # shellcheck disable=SC2086
      cp "$repository"/$pattern "$work"/
    done <"$seed_list"
  fi
  seeds="$repository/tests/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  options=()
  if [ -f "$repository/tests/fuzz/$target.options" ]; then
    read -r -a options <"$repository/tests/fuzz/$target.options"
  fi
  log="$build/$target.log"
  if ! "$build/$target" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/$target-" ${options[@]+"${options[@]}"} "$work" ${seeds:+"$seeds"} >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$0: $target failed; its log is $log" >&2
    exit 1
  fi
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  echo "$target: ${coverage:-no coverage reported}, ${runs:-?} inputs in $share s"
done
