#!/usr/bin/env bash
# A log line written to an open log file beside fprintf + fflush of a line of the same length,
# in interleaved rounds of one process; medians, spreads and the ratio of the medians (goal: at
# most 1.5).
# Usage: bench/logging/run.sh <build-dir> [rounds] [lines-per-round]
set -euo pipefail
build=${1:?usage: run.sh <build-dir> [rounds] [lines-per-round]}
bin="$build/bench/logging/tundrel_logging_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_logging_bench
out=$("$bin" "${2:-15}" "${3:-20000}")
grep -v '^ratio ' <<<"$out"
echo "FIGURE logging-line-vs-fprintf $(sed -n 's/^ratio //p' <<<"$out") <=1.50"
