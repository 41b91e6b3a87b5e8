#!/usr/bin/env bash
# SHA-1 of a cached 512 MiB file: ours (SHA instructions when present, then the portable path)
# beside `openssl sha1` and `sha1sum`, all in this run. Goals: the SHA-instruction path at least
# as fast as openssl, the portable path at least as fast as sha1sum.
# Usage: bench/sha1/run.sh <build-dir>
set -euo pipefail
build=${1:?usage: run.sh <build-dir>}
bin="$build/bench/sha1/tundrel_sha1_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_sha1_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/sha1-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file="$work/512M"
head -c $((512 << 20)) /dev/urandom > "$file"
cat "$file" > /dev/null

seconds() { local start; start=$(date +%s.%N); "$@" > "$work/out"; awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'; }
mibps() { awk -v s="$1" 'BEGIN { printf "%.0f", 512 / s }'; }

expected=$(sha1sum "$file" | cut -d' ' -f1)
sha1sum_s=$(seconds sha1sum "$file")
openssl_s=$(seconds openssl sha1 "$file")
read -r hw_digest hw_s < <("$bin" "$file")
read -r pt_digest pt_s < <("$bin" "$file" portable)
[ "$hw_digest" = "$expected" ] && [ "$pt_digest" = "$expected" ] || { echo "digest mismatch"; exit 1; }
hw=$(grep -qw sha_ni /proc/cpuinfo && echo "SHA instructions" || echo "no SHA instructions: portable")
echo "SHA-1 of 512 MiB (cached):"
echo "  ours ($hw)   ${hw_s}s  $(mibps "$hw_s") MiB/s   | openssl sha1 ${openssl_s}s  $(mibps "$openssl_s") MiB/s"
echo "  ours (portable path)   ${pt_s}s  $(mibps "$pt_s") MiB/s   | sha1sum      ${sha1sum_s}s  $(mibps "$sha1sum_s") MiB/s"
