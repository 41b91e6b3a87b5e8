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
root="$here/../.."
harness="$root/launcher/tests/harness"
host=download.tundrel.invalid

if [ "${1:-}" = --inner ]; then
  work=$2 rounds=$3
  ca=$TUNDREL_HARNESS_CA_DIR
  python3 "$harness/test_server.py" --port 443 --port-file "$work/port" --script "$work/served/script.json" \
    --lifetime 900 --cert "$ca/server.pem" --key "$ca/server.key" &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  for _ in $(seq 500); do [ -s "$work/port" ] && break; sleep 0.02; done
  manifest="https://$host$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["manifest_path"])' "$work/served/releases.json")"
  export HOME="$work/home" TUNDREL_CORE_RECORD="$work/core-record.txt"
  unset DISPLAY WAYLAND_DISPLAY

  export TUNDREL_CORE_MODE=clock
  record="$work/core-record.txt"

  # Microseconds of EPOCHREALTIME (no fork).
  now_us() { local t=$EPOCHREALTIME; echo $((10#${t%.*} * 1000000 + 10#${t#*.})); }
  launcher() {
    "$work/bin/tundrel-launcher" --workDir "$work/work" --tmpDir "$work/tmp" --lockDir "$work/lock" \
      > /dev/null 2>&1
  }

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
cmake --build "$build" --target tundrel-launcher core_fixture_full > /dev/null
program="$build/launcher/src/application/tundrel-launcher"
core="$build/core_fixtures/full/liblauncher.so"
work=$(mktemp -d "${TMPDIR:-/tmp}/startup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home" "$work/tmp" "$work/lock" "$work/work/launcher"
cp "$program" "$work/bin/tundrel-launcher"
# The installation an update run leaves, matching the served releases: nothing to update.
cp "$program" "$work/work/launcher/tundrel-launcher"
cp "$core" "$work/work/launcher/liblauncher.so"
printf 3.0.0 > "$work/work/launcher/.version"
printf 2.1.3 > "$work/work/launcher/bootstrap.version"
python3 "$root/launcher/tests/e2e/make_releases.py" --out "$work/served" --bootstrap "$program" --core "$core" \
  --core-version 3.0.0 > /dev/null
echo "up-to-date start, whole processes, $rounds interleaved rounds:"
# A /tmp of its own: the program leaves its instance lock there.
"$harness/netns_run.sh" --private-tmp --host "$host" -- "$here/run.sh" --inner "$work" "$rounds"
