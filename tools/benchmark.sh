#!/usr/bin/env bash
# Times OPTION 1 on generated trace data files of 10,000 and 100,000 valid
# ionograms and shows the elapsed time and peak memory of each run, so that
# the growth with the file's size can be seen: time should grow about tenfold,
# memory not at all.
#
# Usage: tools/benchmark.sh BUILD_DIR [COUNT...]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [COUNT...]" >&2
  exit 2
fi
repository="$(cd "$(dirname "$0")/.." && pwd)"
tracekit="$(cd "$1" && pwd)/tracekit"
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000)
if [ ! -x "$tracekit" ]; then
  echo "$0: no tracekit in the build directory (build it first)" >&2
  exit 1
fi
# The coefficient files: TRACEKIT_URSI_DIR if set, else the repository's maps.
export TRACEKIT_URSI_DIR="${TRACEKIT_URSI_DIR:-$repository/data/ursi}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tracekit-benchmark-XXXXXX")"
trap 'rm -rf "$work"' EXIT

printf '%10s %12s %10s %12s %14s\n' ionograms "file (MB)" records "elapsed (s)" "peak RSS (kB)"
for count in "${counts[@]}"; do
  name="BENCH$count.DAT"
  python3 "$repository/tools/make_benchmark_file.py" "$count" "$work/$name"
  size_mb="$(awk -v bytes="$(wc -c <"$work/$name")" 'BEGIN { printf "%.1f", bytes / 1e6 }')"
  if [ -x /usr/bin/time ]; then
    (cd "$work" && printf '1\n%s\n' "$name" | /usr/bin/time -v -o "$work/time.txt" "$tracekit" >"$work/screen.txt")
    elapsed="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
                 for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$work/time.txt")"
    peak="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")"
  else
    start="$(date +%s.%N)"
    (cd "$work" && printf '1\n%s\n' "$name" | "$tracekit" >"$work/screen.txt")
    elapsed="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
    peak="n/a"
  fi
  # Every ionogram must have become a record: each begins with its count lines.
  records="$(grep -c '^  5  1 55 31' "$work/BENCH$count.PRX" || true)"
  if [ "$records" != "$count" ]; then
    echo "$0: $count ionograms gave $records records" >&2
    tail -5 "$work/screen.txt" >&2
    exit 1
  fi
  printf '%10s %12s %10s %12s %14s\n' "$count" "$size_mb" "$records" "$elapsed" "$peak"
  # The grid codes of the records (position 35 of the time digits).
  # They are the only lines of 55 digits: height lines hold multiples of 3.
  awk '{ sub(/\r$/, "") } length($0) == 55 && /^[0-9]+$/ { codes[substr($0, 35, 1)]++ }
       END { printf "%10s grid codes:", ""; for (c in codes) printf " %s x %d", c, codes[c]; print "" }' \
    "$work/BENCH$count.PRX"
  rm -f "$work/$name" "$work/BENCH$count.PRX"
done
