#!/usr/bin/env bash
# A 5 MB manifest-like document (20,000 entries): jsoncpp's parse alone beside parse + mapping
# into reflected records, in interleaved rounds of one process; medians, spreads and the ratio of
# the medians (goal: at most 1.5). Each timed run includes freeing what it built.
# Usage: bench/json/run.sh <build-dir> [rounds]
set -euo pipefail
build=${1:?usage: run.sh <build-dir> [rounds]}
bin="$build/bench/json/tundrel_json_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_json_bench
out=$("$bin" "${2:-15}")
grep -v '^ratio ' <<<"$out"
echo "FIGURE json-read-vs-parse $(sed -n 's/^ratio //p' <<<"$out") <=1.50"
