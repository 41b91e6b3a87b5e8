#!/usr/bin/env bash
# A 512 MiB download over loopback into a file: the whole net_download_bench process beside the
# whole `curl -s -o` process, in interleaved rounds; medians, spreads, and the time ratios
# (goal: at most 1.0, at least as fast as curl). "plain" writes each chunk to the file as curl
# does; "chain" is the handler chain's file saving, which flushes the file to the disk before
# it renames it over the target, so it is set beside curl followed by `sync FILE`. Then the peak memory above idle while downloading 1 GiB
# (goal: under 32 MB). The server is the harness's test_server.py (HTTPS) on 127.0.0.1.
# Usage: bench/net/run.sh <build-dir> [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
bench_enter_namespace "$0" "$@"
build=${1:?usage: run.sh <build-dir> [rounds]}
rounds=${2:-9}
bin="$build/bench/net/net_download_bench"
[ -x "$bin" ] || cmake --build "$build" --target net_download_bench
harness="$here/../../launcher/tests/harness"
work=$(mktemp -d "${TMPDIR:-/tmp}/net-bench.XXXXXX")
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

head -c $((512 << 20)) /dev/urandom > "$work/512M"
head -c $((1 << 30)) /dev/zero > "$work/1G"
printf '{"/512M": {"file": "%s"}, "/1G": {"file": "%s"}}' "$work/512M" "$work/1G" > "$work/script.json"
bench_serve "$harness" "$work/script.json" "$work" 900
server=$BENCH_SERVER
url=$BENCH_URL

plain=() chain=() curl=() synced=()
run_plain() { plain+=("$(seconds_of "$bin" plain "$url/512M" "$work/plain.out")"); }
run_chain() { chain+=("$(seconds_of "$bin" chain "$url/512M" "$work/chain.out")"); }
run_curl() { curl+=("$(seconds_of curl -s -o "$work/curl.out" "$url/512M")"); }
run_synced() { synced+=("$(seconds_of sh -c 'curl -s -o "$1" "$2" && sync "$1"' sh "$work/synced.out" "$url/512M")"); }
for round in $(seq "$rounds"); do
  # The order turns each round, so none of the three always runs first.
  case $((round % 3)) in
    0) run_plain; run_chain; run_curl; run_synced ;;
    1) run_curl; run_synced; run_plain; run_chain ;;
    2) run_chain; run_synced; run_curl; run_plain ;;
  esac
  for f in plain chain curl synced; do
    cmp -s "$work/$f.out" "$work/512M" || { echo "$f: download differs from the served file"; exit 1; }
    rm -f "$work/$f.out"
  done
done

big=$("$bin" chain "$url/1G" "$work/big.out")
idle=$(sed 's/.*idle_rss_kb=\([0-9]*\).*/\1/' <<<"$big")
peak=$(sed 's/.*peak_rss_kb=\([0-9]*\).*/\1/' <<<"$big")
rm -f "$work/big.out"
/usr/bin/time -f "%M" -o "$work/curl.rss" curl -s -o "$work/big.curl" "$url/1G"
echo "1 GiB download (chain): peak RSS ${peak} kB, idle ${idle} kB, above idle $(( (peak - idle) / 1024 )) MB" \
     "(goal < 32 MB); curl -o max RSS $(cat "$work/curl.rss") kB"

echo "512 MiB to a file, whole processes, $rounds interleaved rounds:"
echo "  net_download_bench plain: $(summary "${plain[@]}")"
echo "  net_download_bench chain: $(summary "${chain[@]}")"
echo "  curl -s -o:               $(summary "${curl[@]}")"
echo "  curl -s -o, then sync:    $(summary "${synced[@]}")"
figure net-chain-vs-curl-sync "$(median "${chain[@]}")" "$(median "${synced[@]}")" "<=1.00"
figure net-plain-vs-curl "$(median "${plain[@]}")" "$(median "${curl[@]}")" "<=1.00"
