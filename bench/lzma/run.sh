#!/usr/bin/env bash
# LZMA decompression of a 256 MiB mixed fixture (text and random bytes, compressed once at
# level 1 and kept in <build-dir>/bench-data), ours beside `xz -d --format=lzma` in this run:
# to /dev/null (our stream decoder, output dropped) and to a file (our file function).
# Goal: no slower than xz.
# Usage: bench/lzma/run.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: run.sh <build-dir>}" && pwd)
bin="$build/bench/lzma/tundrel_lzma_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_lzma_bench
data="$build/bench-data"
fixture="$data/mixed-256M.lzma"
if [ ! -s "$fixture" ]; then
  mkdir -p "$data"
  { (seq 1 30000000 || true) | head -c $((200 << 20)); head -c $((56 << 20)) /dev/urandom; } > "$data/mixed-256M"
  xz --format=lzma -1 -c "$data/mixed-256M" > "$fixture.part" && mv "$fixture.part" "$fixture"
  rm -f "$data/mixed-256M"
fi
cat "$fixture" > /dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/lzma-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() { local start; start=$(date +%s.%N); "$@"; awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'; }
to_null() { xz -d --format=lzma -c "$fixture" > /dev/null; }
to_file() { xz -d --format=lzma -c "$fixture" > "$work/xz.out"; }

xz_null=$(seconds to_null)
read -r _ ours_null < <("$bin" "$fixture" -)
xz_file=$(seconds to_file)
read -r bytes ours_file < <("$bin" "$fixture" "$work/ours.out")
cmp -s "$work/ours.out" "$work/xz.out" || { echo "output differs from xz's"; exit 1; }
echo "LZMA, $((bytes >> 20)) MiB out of $(( $(stat -c %s "$fixture") >> 20 )) MiB (level 1):"
echo "  to /dev/null: ours ${ours_null}s | xz -d ${xz_null}s"
echo "  to a file:    ours ${ours_file}s | xz -d ${xz_file}s"
