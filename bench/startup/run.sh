#!/usr/bin/env bash
# The up-to-date start of an installed launcher: from the exec of the installed tundrel-launcher
# (the top-level bootstrapper, which starts the launcher-directory copy, which asks the stand-in
# update service for the releases manifest once and loads the test core component) to the entry
# of RunLauncher in the child, beside its floor: two bare execs of a trivial program (/bin/true,
# for the two processes) plus one `curl` of the same manifest over the same HTTPS. Interleaved
# rounds; medians, spreads and the ratio (goal: at most 1.5 times the floor). Times are wall-clock
# stamps: bash's EPOCHREALTIME before the exec, the core component's RunLauncherClock record at
# the entry (mode "clock"), EPOCHREALTIME after curl. The whole process, to its exit, is printed
# beside. The service is the harness's test_server.py on port 443 of a private network namespace
# (netns_run.sh), as in the end-to-end tests.
# Usage: bench/startup/run.sh <build-dir> [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/../launcher_world.sh"

if [ "${1:-}" = --inner ]; then
  work=$2 rounds=$3
  bench_serve_releases "$work" 900
  manifest="https://$bench_host$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["manifest_path"])' "$work/served/releases.json")"

  export TUNDREL_CORE_MODE=clock
  record=$TUNDREL_CORE_RECORD

  # Microseconds of EPOCHREALTIME (no fork).
  now_us() { local t=$EPOCHREALTIME; echo $((10#${t%.*} * 1000000 + 10#${t#*.})); }
  launcher() { bench_launcher "$work"; }

  launcher || true
  if ! grep -q '^RunLauncherClock' "$record" 2>/dev/null; then
    echo "  this build does not reach RunLauncher on an up-to-date start: nothing measured"
    exit 1
  fi
  entry=() whole=() floor=()
  one_launcher() {
    local start end at
    : > "$record"
    start=$(now_us)
    launcher || { echo "  tundrel-launcher failed" >&2; exit 1; }
    end=$(now_us)
    at=$(sed -n 's/^RunLauncherClock\t//p' "$record")
    [ -n "$at" ] || { echo "  no RunLauncherClock in this round" >&2; exit 1; }
    entry+=("$(awk -v a="$start" -v b="$at" 'BEGIN { printf "%.4f", (b / 1000 - a) / 1e6 }')")
    whole+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e6 }')")
  }
  one_floor() {
    local start end
    start=$(now_us)
    /bin/true; /bin/true; curl -sSf -o /dev/null "$manifest"
    end=$(now_us)
    floor+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e6 }')")
  }
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then one_launcher; one_floor; else one_floor; one_launcher; fi
  done
  printf '  %-44s %s\n' "exec to RunLauncher (tundrel-launcher)" "$(summary "${entry[@]}")"
  printf '  %-44s %s\n' "whole process, to its exit" "$(summary "${whole[@]}")"
  printf '  %-44s %s\n' "2 x /bin/true + curl (floor)" "$(summary "${floor[@]}")"
  a=$(median "${entry[@]}") b=$(median "${floor[@]}")
  printf '  ratio over %d rounds: %.2fx the floor (whole process: %.2fx)\n' "$rounds" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')" \
    "$(awk -v a="$(median "${whole[@]}")" -v b="$b" 'BEGIN { print a / b }')"
  figure startup-vs-floor "$a" "$b" "<=1.50"
  exit 0
fi

build=$(cd "${1:?usage: run.sh <build-dir> [rounds]}" && pwd)
rounds=${2:-15}
bench_launcher_build "$build"
work=$(mktemp -d "${TMPDIR:-/tmp}/startup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bench_launcher_folders "$work"
# The installation an update run leaves, matching the served releases: nothing to update.
mkdir -p "$work/work/launcher"
cp "$BENCH_PROGRAM" "$work/work/launcher/tundrel-launcher"
cp "$BENCH_CORE" "$work/work/launcher/liblauncher.so"
printf 3.0.0 > "$work/work/launcher/.version"
printf 2.1.3 > "$work/work/launcher/bootstrap.version"
python3 "$bench_make_releases" --out "$work/served" --bootstrap "$BENCH_PROGRAM" --core "$BENCH_CORE" \
  --core-version 3.0.0 > /dev/null
echo "up-to-date start, whole processes, $rounds interleaved rounds:"
bench_in_namespace "$work" "$here/run.sh" "$rounds"
