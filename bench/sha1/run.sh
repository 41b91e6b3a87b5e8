#!/usr/bin/env bash
# SHA-1 of a cached 512 MiB file, whole process against whole process in interleaved rounds:
# our tool (tundrel_sha1_bench, which hashes a file as `openssl sha1` does) beside `openssl sha1`
# with the SHA instructions (goal: 1.2x), and our best routine without them beside openssl's
# software path (its SHA bit cleared through OPENSSL_ia32cap; goal: 1x). Then, in one process,
# the file rate beside the in-memory rate of the same code (goal: 0.95).
# Usage: bench/sha1/run.sh <build-dir> [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=${1:?usage: run.sh <build-dir> [rounds]}
rounds=${2:-7}
bin="$build/bench/sha1/tundrel_sha1_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_sha1_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/sha1-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file="$work/512M"
head -c $((512 << 20)) /dev/urandom > "$file"
cat "$file" > /dev/null

# OpenSSL 3 reads CPUID leaf 7 EBX into the low half of its second capability word; bit 29 is SHA.
no_sha=":~0x20000000"
expected=$(sha1sum "$file" | cut -d' ' -f1)
for check in "$bin $file" "$bin --routine software $file" "openssl sha1 $file"; do
  [ "$($check | sed 's/.*= //')" = "$expected" ] || { echo "digest mismatch: $check"; exit 1; }
done
[ "$(OPENSSL_ia32cap=$no_sha openssl sha1 "$file" | sed 's/.*= //')" = "$expected" ] || { echo "digest mismatch"; exit 1; }

ours() { "$bin" "$file"; }
ours_software() { "$bin" --routine software "$file"; }
openssl_default() { openssl sha1 "$file"; }
openssl_software() { OPENSSL_ia32cap=$no_sha openssl sha1 "$file"; }

if grep -qw sha_ni /proc/cpuinfo; then
  echo "SHA-1 of 512 MiB (cached), SHA instructions, whole processes:"
  bench_compare "$rounds" "tundrel_sha1_bench" ours "openssl sha1" openssl_default
  bench_figure sha1-file-vs-openssl "$BENCH_RATIO" ">=1.2"
else
  echo "no SHA instructions on this CPU: the first figure is the software one"
fi
echo "SHA-1 of 512 MiB (cached), without SHA instructions, whole processes:"
bench_compare "$rounds" "tundrel_sha1_bench (software)" ours_software "openssl sha1 (SHA bit cleared)" openssl_software
bench_figure sha1-software-vs-openssl "$BENCH_RATIO" ">=1.0"
"$bin" --file-vs-memory "$rounds" "$file"
