#!/usr/bin/env bash
# A release of 64 files, 1 GiB in all, installed by a whole update run (package fetch, downloads
# into the staging folder with SHA-1 checks, verified copies into the component folder) beside
# `curl --parallel --parallel-max 6` fetching the same files in the same run, in interleaved
# rounds against one local server (the harness's test_server.py, HTTPS on 127.0.0.1).
# The run writes every byte twice (staging, then the folder) and hashes it twice, so it is
# expected below curl; the figure is its throughput as a share of curl's. Peak resident memory of
# the run is printed beside it: it must not grow with the release (goal: under 64 MiB).
# Usage: bench/update_run/run.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
bench_enter_namespace "$0" "$@"
build=${1:?usage: run.sh <build-dir>}
bin="$build/bench/update_run/update_run_bench"
[ -x "$bin" ] || cmake --build "$build" --target update_run_bench
harness="$here/../../launcher/tests/harness"
count=64
size=$((16 << 20))
rounds=3
work=$(mktemp -d "${TMPDIR:-/tmp}/update-run-bench.XXXXXX")
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/files"
for i in $(seq 0 $((count - 1))); do head -c "$size" /dev/urandom > "$work/files/f$i"; done
(cd "$work/files" && sha1sum f*) > "$work/sums"

# The server's script and the release package (raw downloads only: random data does not pack).
python3 - "$work" "$count" "$size" <<'PY'
import json, sys
work, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
script = {"/f%d" % i: {"file": "%s/files/f%d" % (work, i)} for i in range(count)}
script["/package.json"] = {"file": work + "/package.json"}
json.dump(script, open(work + "/script.json", "w"))
PY

bench_serve "$harness" "$work/script.json" "$work" 3600
server=$BENCH_SERVER
url=$BENCH_URL

python3 - "$work" "$url" "$size" <<'PY'
import json, sys
work, url, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = {}
for line in open(work + "/sums"):
    sha1, name = line.split()
    files["data/" + name] = {"type": "File", "downloads": {"raw": {"sha1": sha1, "size": size, "url": url + "/" + name}}}
json.dump({"files": files}, open(work + "/package.json", "w"))
PY
package_sha1=$(sha1sum "$work/package.json" | cut -c1-40)

for i in $(seq 0 $((count - 1))); do printf 'url = "%s/f%d"\noutput = "%s/curl/f%d"\n' "$url" "$i" "$work" "$i"; done \
  > "$work/curl.cfg"

ours() {
  rm -rf "$work/target" "$work/staging"
  "$bin" "$url/package.json" "$package_sha1" "$work/target" "$work/staging" > "$work/ours.out" 2> "$work/ours.err"
}
reference() {
  rm -rf "$work/curl"
  mkdir -p "$work/curl"
  curl -s --no-progress-meter --parallel --parallel-max 6 -K "$work/curl.cfg" 2> /dev/null
}

mib=$((count * size >> 20))
echo "$count files, $mib MiB in all, over loopback ($rounds interleaved rounds):"
bench_compare "$rounds" "update run (download + install)" ours "curl --parallel-max 6 (download)" reference
(cd "$work/target/data" && sha1sum -c --quiet "$work/sums") || { echo "the installed files differ"; exit 1; }
peak_mib=$(sed -n 's/.*peak_kib=\([0-9]*\).*/\1/p' "$work/ours.out" | awk '{ printf "%.1f", $1 / 1024 }')
echo "  update run: $(awk -v m="$mib" -v s="$BENCH_A" 'BEGIN { printf "%.0f", m / s }') MiB/s installed," \
  "curl: $(awk -v m="$mib" -v s="$BENCH_B" 'BEGIN { printf "%.0f", m / s }') MiB/s fetched"
echo "  peak resident memory of the run: $peak_mib MiB"
bench_figure update-run-vs-curl "$BENCH_RATIO" ">=0.3"
bench_figure update-run-peak-mib "$peak_mib" "<=64"
