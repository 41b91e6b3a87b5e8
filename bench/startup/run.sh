#!/usr/bin/env bash
# The up-to-date start of an installed launcher: the whole tundrel-launcher process (the top-level
# bootstrapper, which starts the launcher-directory copy, which asks the stand-in update service
# for the releases manifest once and runs the test core component, whose RunLauncher returns at
# once) beside its floor: two bare execs of a trivial program (`true`, for the two processes) plus
# one `curl` of the same manifest over the same HTTPS. Interleaved rounds; medians, spreads and
# the ratio (goal: at most 1.5 times the floor). The service is the harness's test_server.py on
# port 443 of a private network namespace (netns_run.sh), as in the end-to-end tests.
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

  launcher_start() {
    "$work/bin/tundrel-launcher" --workDir "$work/work" --tmpDir "$work/tmp" --lockDir "$work/lock" 2>/dev/null
  }
  floor() { true; true; curl -sSf -o /dev/null "$manifest"; }

  launcher_start || true
  if ! grep -q '^RunLauncher' "$work/core-record.txt" 2>/dev/null; then
    echo "  this build does not reach RunLauncher on an up-to-date start (no launch road yet): nothing measured"
    exit 1
  fi
  bench_compare "$rounds" "tundrel-launcher up-to-date start" launcher_start "2 x true + curl (floor)" floor
  printf '  RunLauncher reached %s times\n' "$(grep -c '^RunLauncher' "$work/core-record.txt")"
  figure startup-vs-floor "$BENCH_A" "$BENCH_B" "<=1.50"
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
"$harness/netns_run.sh" --host "$host" -- "$here/run.sh" --inner "$work" "$rounds"
