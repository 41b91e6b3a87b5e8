#!/usr/bin/env bash
# Log lines per second with a flush per line (items_per_second), beside fprintf + fflush.
# Usage: bench/logging/run.sh <build-dir>
set -euo pipefail
build=${1:?usage: run.sh <build-dir>}
bin="$build/bench/logging/tundrel_logging_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_logging_bench
csv=$(mktemp) && trap 'rm -f "$csv"' EXIT
"$bin" --benchmark_counters_tabular=true --benchmark_min_time=1 --benchmark_out="$csv" --benchmark_out_format=csv
awk -F, '/BM_LogMessageFlushPerLine/ { o = $7 } /BM_FprintfFflushPerLine/ { f = $7 }
  END { printf "FIGURE logging-vs-fprintf %.3f none\n", o / f }' "$csv"
