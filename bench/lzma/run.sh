#!/usr/bin/env bash
# LZMA decompression, ours beside `xz -d --format=lzma`, whole process against whole process in
# interleaved rounds, for two fixtures kept in <build-dir>/bench-data (each compressed once):
# a 256 MiB mix of text and random bytes at level 1, and 200 MiB of text at level 6. To /dev/null
# (our stream decoder, output dropped) and, for the mix, to a file (our file function).
# Goal: no slower than xz (ratio >= 1).
# Usage: bench/lzma/run.sh <build-dir> [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(cd "${1:?usage: run.sh <build-dir> [rounds]}" && pwd)
rounds=${2:-5}
bin="$build/bench/lzma/tundrel_lzma_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_lzma_bench
data="$build/bench-data"
mkdir -p "$data"
mixed="$data/mixed-256M.lzma"
text="$data/text-200M.lzma"
if [ ! -s "$mixed" ]; then
  { (seq 1 30000000 || true) | head -c $((200 << 20)); head -c $((56 << 20)) /dev/urandom; } > "$data/mixed-256M"
  xz --format=lzma -1 -c "$data/mixed-256M" > "$mixed.part" && mv "$mixed.part" "$mixed"
  rm -f "$data/mixed-256M"
fi
if [ ! -s "$text" ]; then
  (seq 1 40000000 || true) | head -c $((200 << 20)) | xz --format=lzma -6 -c > "$text.part" && mv "$text.part" "$text"
fi
cat "$mixed" "$text" > /dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/lzma-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

xz -d --format=lzma -c "$mixed" > "$work/xz.out"
"$bin" "$mixed" "$work/ours.out" > /dev/null
cmp -s "$work/ours.out" "$work/xz.out" || { echo "output differs from xz's"; exit 1; }
rm -f "$work/ours.out" "$work/xz.out"

ours_text() { "$bin" "$text" -; }
xz_text() { xz -d --format=lzma -c "$text"; }
ours_mixed() { "$bin" "$mixed" -; }
xz_mixed() { xz -d --format=lzma -c "$mixed"; }
ours_file() { "$bin" "$mixed" "$work/ours.out"; }
xz_file() { xz -d --format=lzma -c "$mixed" > "$work/xz.out"; }

echo "LZMA, 200 MiB of text (level 6) to /dev/null:"
bench_compare "$rounds" "tundrel_lzma_bench (stream)" ours_text "xz -d" xz_text
bench_figure lzma-text-vs-xz "$BENCH_RATIO" ">=1.0"
echo "LZMA, 256 MiB mixed (level 1) to /dev/null:"
bench_compare "$rounds" "tundrel_lzma_bench (stream)" ours_mixed "xz -d" xz_mixed
bench_figure lzma-mixed-vs-xz "$BENCH_RATIO" ">=1.0"
echo "LZMA, 256 MiB mixed (level 1) to a file:"
bench_compare "$rounds" "tundrel_lzma_bench (file)" ours_file "xz -d > file" xz_file
bench_figure lzma-file-vs-xz "$BENCH_RATIO" ">=1.0"
