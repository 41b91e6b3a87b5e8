#!/usr/bin/env bash
# A 5 MB manifest-like document (20,000 entries): jsoncpp's parse alone beside parse + mapping
# into reflected records, in the same run, and the ratio of the two. Goal: ratio at most 2.
# Usage: bench/json/run.sh <build-dir>
set -euo pipefail
build=${1:?usage: run.sh <build-dir>}
bin="$build/bench/json/tundrel_json_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_json_bench
out=$("$bin" --benchmark_min_time=2 --benchmark_format=csv 2>/dev/null)
echo "$out" | grep '^document:'
echo "$out" | grep -v -e '^name,' -e '^document:' | cut -d, -f1,3,4 | tr -d '"' | column -t -s, | sed 's/^/  /'
parse=$(echo "$out" | awk -F, '/JsoncppParseOnly/ { print $3 }')
read=$(echo "$out" | awk -F, '/ParseAndReadIntoRecords/ { print $3 }')
awk -v p="$parse" -v r="$read" 'BEGIN { printf "jsoncpp parse %.1f ms, parse + read into records %.1f ms: %.2fx (goal <= 2x)\n", p, r, r / p }'
awk -v p="$parse" -v r="$read" 'BEGIN { printf "FIGURE json-read-vs-parse %.3f <=2\n", r / p }'
