#!/usr/bin/env bash
# A 512 MiB download over loopback into a file, ours beside `curl -o` in the same run (goal:
# at least 0.8x curl's throughput), and the peak memory above idle while downloading 1 GiB
# (goal: under 32 MB). The server is the harness's test_server.py (sendfile) on 127.0.0.1.
# Usage: bench/net/run.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh <build-dir>}
bin="$build/bench/net/net_download_bench"
[ -x "$bin" ] || cmake --build "$build" --target net_download_bench
harness="$here/../../launcher/tests/harness"
work=$(mktemp -d "${TMPDIR:-/tmp}/net-bench.XXXXXX")
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

head -c $((512 << 20)) /dev/urandom > "$work/512M"
head -c $((1 << 30)) /dev/zero > "$work/1G"
printf '{"/512M": {"file": "%s"}, "/1G": {"file": "%s"}}' "$work/512M" "$work/1G" > "$work/script.json"
python3 "$harness/test_server.py" --script "$work/script.json" --port-file "$work/port" --lifetime 600 &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$work/port")"

mbps() { awk -v s="$1" 'BEGIN { printf "%.0f", 512 / s }'; }
ours=$("$bin" "$url/512M" "$work/ours.out")
ours_s=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$ours")
start=$(date +%s.%N)
curl -s -o "$work/curl.out" "$url/512M"
curl_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
cmp -s "$work/ours.out" "$work/512M" || { echo "download differs from the served file"; exit 1; }
echo "512 MiB to a file: ours ${ours_s}s ($(mbps "$ours_s") MiB/s), curl -o ${curl_s}s ($(mbps "$curl_s") MiB/s)," \
     "ratio $(awk -v a="$ours_s" -v b="$curl_s" 'BEGIN { printf "%.2f", b / a }')x of curl (goal >= 0.8x)"
echo "FIGURE net-download-vs-curl $(awk -v a="$ours_s" -v b="$curl_s" 'BEGIN { printf "%.3f", b / a }') >=0.8"
rm -f "$work/ours.out" "$work/curl.out"

big=$("$bin" "$url/1G" "$work/big.out")
idle=$(sed 's/.*idle_rss_kb=\([0-9]*\).*/\1/' <<<"$big")
peak=$(sed 's/.*peak_rss_kb=\([0-9]*\).*/\1/' <<<"$big")
/usr/bin/time -f "%M" -o "$work/curl.rss" curl -s -o "$work/big.curl" "$url/1G"
echo "1 GiB download: peak RSS ${peak} kB, idle ${idle} kB, above idle $(( (peak - idle) / 1024 )) MB" \
     "(goal < 32 MB); curl -o max RSS $(cat "$work/curl.rss") kB"
echo "FIGURE net-download-peak-mb $(( (peak - idle) / 1024 )) <=32"
