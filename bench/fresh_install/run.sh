#!/usr/bin/env bash
# A fresh install of an LZMA-compressed release by the whole, unchanged tundrel-launcher (empty
# folders: manifest, both packages, every body into the staging folder, decompressed and checked
# into the component folder, the re-executed copy started, the core component run) beside what a
# user could do with standard tools on the same files from the same server: `curl` six at a time,
# `xz -d --format=lzma` six at a time, `sha1sum -c`. Whole process against whole pipeline, in
# interleaved rounds; medians, spreads and the ratio (pipeline time over the program's, goal at
# least 0.9), then the program's peak resident memory (GNU time's maximum over the process and
# its children, the largest of all rounds; goal under 64 MiB).
#
# The release: 302 files, 600 MiB raw, about 314 MB served: the bootstrap and the core component
# (the build's own, stripped of debug information as a shipped release is) and 300 data files
# (release_files.py: packed media, text, tables). The service is make_releases.py's tree, every
# body raw and `xz --format=lzma`; the program takes the smaller body of each file (182 LZMA ones)
# and the pipeline fetches the same bodies. Building the tree takes about two minutes.
# Usage: bench/fresh_install/run.sh <build-dir> [rounds]
#   FRESH_INSTALL_MIB=60 makes a smaller release (the same 302 files) for a quick run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/../launcher_world.sh"

if [ "${1:-}" = --inner ]; then
  work=$2 rounds=$3
  bench_serve_releases "$work" 7200

  ours() {
    bench_launcher "$work" /usr/bin/time -a -o "$work/rss.txt" -f 'rss %M' || echo "tundrel-launcher" >> "$work/failed"
  }
  pipeline() {
    local tools=$work/tools
    curl -s --no-progress-meter --fail --parallel --parallel-max 6 --create-dirs -K "$work/curl.cfg" 2>> "$work/curl.err" ||
      echo curl >> "$work/failed"
    find "$tools" -name '*.lzma' -print0 | xargs -0 -P6 -n1 xz -d --format=lzma || echo "xz -d" >> "$work/failed"
    (cd "$tools" && sha1sum -c --quiet "$work/sums") || echo "sha1sum -c" >> "$work/failed"
  }
  # Untimed before each run: its own folders emptied, every written page on disk.
  reset() {
    case $1 in
      ours) bench_launcher_fresh "$work" ;;
      pipeline) rm -rf "$work/tools" ;;
    esac
    sync
  }

  rm -f "$work/failed" "$work/rss.txt" "$TUNDREL_CORE_RECORD"
  bench_compare "$rounds" "tundrel-launcher (fresh install)" ours "curl, xz -d, sha1sum -c" pipeline reset
  if [ -s "$work/failed" ]; then
    echo "  failed: $(sort "$work/failed" | uniq -c | tr -s ' \n' ' ')"
    tail -n 3 "$work/curl.err" "$work/home/.tundrel/bootstrap_log.txt" 2> /dev/null || true
    exit 1
  fi
  (cd "$work/work/launcher" && sha1sum -c --quiet "$work/sums") || { echo "  the installed files differ"; exit 1; }
  started=$(grep -c '^RunLauncherReturns' "$TUNDREL_CORE_RECORD" || true)
  [ "$started" = "$rounds" ] || { echo "  the core component ran $started times in $rounds runs"; exit 1; }
  peak_mib=$(awk '$1 == "rss" && $2 > m { m = $2 } END { printf "%.1f", m / 1024 }' "$work/rss.txt")
  echo "  peak resident memory of tundrel-launcher: $peak_mib MiB (largest of $rounds runs)"
  bench_figure fresh-install-vs-tools "$BENCH_RATIO" ">=0.9"
  bench_figure fresh-install-peak-mib "$peak_mib" "<=64"
  exit 0
fi

build=$(cd "${1:?usage: run.sh <build-dir> [rounds]}" && pwd)
rounds=${2:-5}
mib=${FRESH_INSTALL_MIB:-600}
[ -x /usr/bin/time ] || { echo "fresh_install: needs GNU time as /usr/bin/time (Debian package time)"; exit 1; }
bench_launcher_build "$build"
work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-install-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bench_launcher_folders "$work"

mkdir -p "$work/release"
strip --strip-debug -o "$work/release/tundrel-launcher" "$BENCH_PROGRAM"
strip --strip-debug -o "$work/release/liblauncher.so" "$BENCH_CORE"
fixed=$(($(stat -c %s "$work/release/tundrel-launcher") + $(stat -c %s "$work/release/liblauncher.so")))
python3 "$here/release_files.py" "$work/release/data" $((mib * 1048576 - fixed))
extras=()
for file in "$work/release/data"/*; do extras+=(--extra "data/${file##*/}=$file"); done
python3 "$bench_make_releases" --out "$work/served" --bootstrap "$work/release/tundrel-launcher" \
  --core "$work/release/liblauncher.so" --core-version 3.0.0 "${extras[@]}" > /dev/null
rm -rf "$work/release"

# What the program will fetch (the smaller body of each file) as the pipeline's curl config, and
# the SHA-1 list both results are checked against.
release=$(python3 - "$work" "https://$bench_host" <<'PY'
import json, sys
work, origin = sys.argv[1], sys.argv[2]
files = json.load(open(work + "/served/releases.json"))["files"]
raw = served = packed = 0
with open(work + "/curl.cfg", "w") as cfg, open(work + "/sums", "w") as sums:
    for name, f in sorted(files.items()):
        lzma = f["lzma_size"] < f["size"]
        path, suffix = (f["lzma_path"], ".lzma") if lzma else (f["raw_path"], "")
        cfg.write('url = "%s%s"\noutput = "%s/tools/%s%s"\n' % (origin, path, work, name, suffix))
        sums.write("%s  %s\n" % (f["sha1"], name))
        raw += f["size"]
        served += f["lzma_size"] if lzma else f["size"]
        packed += lzma
print("%d files, %.0f MiB raw, %.0f MB served (%d LZMA bodies)" % (len(files), raw / 2**20, served / 1e6, packed))
PY
)
echo "fresh install of $release, over HTTPS, whole processes, $rounds interleaved rounds:"
bench_in_namespace "$work" "$here/run.sh" "$rounds"
