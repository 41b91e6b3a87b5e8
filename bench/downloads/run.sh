#!/usr/bin/env bash
# 600 files of 10 KiB, each answer delayed 50 ms by the server, through handler chains on the
# request queue (at most six transfers at once), beside `curl --parallel --parallel-max 6` over
# the same URLs in the same run. Expected: about 600 / 6 x 50 ms = 5 s for both, and never more
# than six connections at once at the server (its max_concurrent). The server is the harness's
# test_server.py on 127.0.0.1, a fresh one per client so that each count is its own.
# Usage: bench/downloads/run.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
bench_enter_namespace "$0" "$@"
build=${1:?usage: run.sh <build-dir>}
bin="$build/bench/downloads/chain_downloads_bench"
[ -x "$bin" ] || cmake --build "$build" --target chain_downloads_bench
harness="$here/../../launcher/tests/harness"
count=600
size=10240
delay=0.05
work=$(mktemp -d "${TMPDIR:-/tmp}/downloads-bench.XXXXXX")
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

python3 - "$work/script.json" "$work/expected" "$count" "$size" "$delay" <<'PY'
import json, sys
script, expected, count, size, delay = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
json.dump({"/f%d" % i: {"size": size, "delay": delay} for i in range(count)}, open(script, "w"))
open(expected, "wb").write(bytes(i % 251 for i in range(size)))  # the server's generated body
PY
sha=$(sha1sum "$work/expected" | cut -c1-40)

start_server() {
  bench_serve "$harness" "$work/script.json" "$work" 300
  server=$BENCH_SERVER
  url=$BENCH_URL
}
stop_server() {
  stats=$(curl -s "$url/__stats")
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
  max=$(sed 's/.*"max_concurrent": *\([0-9]*\).*/\1/' <<<"$stats")
  requests=$(sed 's/.*"requests": *\([0-9]*\).*/\1/' <<<"$stats")
}
check_files() {
  local n=0
  for i in $(seq 0 $((count - 1))); do cmp -s "$1/f$i" "$work/expected" && n=$((n + 1)); done
  [ "$n" -eq "$count" ] || { echo "$1: only $n of $count files are correct"; exit 1; }
}

mkdir -p "$work/ours" "$work/curl"
start_server
ours=$("$bin" "$url" "$count" "$sha" "$work/ours")
stop_server
ours_s=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$ours")
ours_max=$max
ours_requests=$((requests - 1))
check_files "$work/ours"

for i in $(seq 0 $((count - 1))); do printf 'url = "%s"\noutput = "%s"\n' "URL/f$i" "$work/curl/f$i"; done > "$work/curl.cfg"
start_server
sed -i "s|URL|$url|" "$work/curl.cfg"
start=$(date +%s.%N)
curl -s --parallel --parallel-max 6 -K "$work/curl.cfg" 2>/dev/null
curl_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
stop_server
curl_max=$max
check_files "$work/curl"

ideal=$(awk -v n="$count" -v d="$delay" 'BEGIN { printf "%.1f", n / 6 * d }')
echo "$count files of $size bytes, ${delay}s server delay each (ideal with six at once: ${ideal}s):"
echo "  chains on the queue: ${ours_s}s, $ours_requests requests, at most $ours_max connections at once"
echo "  curl --parallel --parallel-max 6: ${curl_s}s, at most $curl_max connections at once"
echo "FIGURE downloads-vs-curl $(awk -v a="$ours_s" -v b="$curl_s" 'BEGIN { printf "%.3f", b / a }') >=0.9"
echo "FIGURE downloads-max-connections $ours_max <=6"
