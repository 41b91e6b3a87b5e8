#!/usr/bin/env bash
# 100,000 trivial tasks through an 8-worker pool, streamed and from a backlog, in interleaved
# rounds beside the same calls made directly (goals: streamed under 1 s, backlog under 1 s).
# Usage: bench/threadpool/run.sh <build-dir>
set -euo pipefail
build=${1:?usage: run.sh <build-dir>}
bin="$build/bench/threadpool/tundrel_threadpool_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_threadpool_bench
"$bin"
