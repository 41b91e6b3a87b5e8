#!/usr/bin/env bash
# One command: the unchanged tundrel-launcher against a stand-in update service.
#
#   scripts/demo.sh [--keep] [DEMO_DIR]
#
# Builds what is missing (the program and a test core component), makes the releases of both
# components (launcher/tests/e2e/make_releases.py), serves them with the test server on the
# compiled-in download host inside a private network namespace (launcher/tests/harness/netns_run.sh,
# which trusts its own test CA there), and runs the program with a temporary HOME twice: a fresh
# install in the progress window (on $DISPLAY, or under xvfb-run with a screenshot saved), the
# hand-over to the core component, then a start that is up to date. Needs root, or unprivileged
# user namespaces. BUILD_DIR picks the build folder (default build/, configured as
# scripts/test.sh configures it, so that the two share it).
#
# Without DEMO_DIR the demo works in a temporary folder, which it removes at the end unless the
# demo failed or --keep is given; it then names the logs, the installed files and the screenshot.
# The D-Bus and keyring daemons' own output goes to daemons.log in that folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host=download.tundrel.invalid

if [ "${1:-}" = --inner ]; then
  # Inside the namespace: $2 = demo folder, $3 = the program to install from.
  demo=$2 program=$3
  ca=$TUNDREL_HARNESS_CA_DIR
  python3 "$root/launcher/tests/harness/test_server.py" --port 443 --port-file "$demo/server/port" \
    --script "$demo/served/script.json" --record "$demo/server/requests.txt" \
    --stats-file "$demo/server/stats.json" --lifetime 600 \
    --cert "$ca/server.pem" --key "$ca/server.key" &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
  for _ in $(seq 500); do [ -f "$demo/server/port" ] && break; sleep 0.02; done
  [ -f "$demo/server/port" ] || { echo "demo: the test server did not start" >&2; exit 1; }

  requests() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["requests"])' "$demo/server/stats.json" 2>/dev/null || echo 0; }
  run() {  # run <label> <program> [xvfb]: one start of the program; prints its exit status
    local label=$1 exe=$2 before status
    before=$(requests)
    # A D-Bus session of its own: the keyring lookup never autolaunches a bus that outlives it.
    # The daemons' output goes to daemons.log; the program's own to this terminal (descriptors 3, 4).
    local command=(bash -c 'exec 3>&1 4>&2 >>"$0/daemons.log" 2>&1
      exec dbus-run-session -- bash -c '"'"'exec "$@" 1>&3 2>&4 3>&- 4>&-'"'"' _ "$@"' "$demo"
      "$exe" --workDir "$demo/work" --tmpDir "$demo/tmp" --lockDir "$demo/lock")
    set +e
    if [ "${3:-}" = xvfb ]; then
      mkdir -p "$demo/screen"
      xvfb-run -a -s "-screen 0 800x600x24 -fbdir $demo/screen" bash -c '
        "$@" & launcher=$!
        # The window shows while the files download: the manifest, both packages, both files.
        for _ in $(seq 3000); do
          n=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[\"requests\"])" "'"$demo"'/server/stats.json" 2>/dev/null || echo 0)
          [ "$n" -ge 5 ] && { sleep 0.5; cp "'"$demo"'/screen/Xvfb_screen0" "'"$demo"'/window.xwd"; break; }
          kill -0 $launcher 2>/dev/null || break
          sleep 0.02
        done
        wait $launcher' _ "${command[@]}"
      status=$?
    else
      "${command[@]}"
      status=$?
    fi
    set -e
    echo "$label: exit status $status, $(( $(requests) - before )) request(s)"
  }

  export HOME=$demo/home TUNDREL_CORE_RECORD=$demo/core-record.txt
  if [ -n "${DISPLAY:-}" ]; then
    run "fresh install (window on $DISPLAY)" "$program"
  else
    run "fresh install (window under xvfb-run)" "$program" xvfb
  fi
  run "second start (up to date)" "$program"
  echo
  echo "requests made:"
  grep -a -E '^(GET|POST) ' "$demo/server/requests.txt" 2>/dev/null | sed 's/ HTTP\/1.1\r*$//; s/^/  /' || echo "  none"
  exit 0
fi

keep=0
if [ "${1:-}" = --keep ]; then keep=1; shift; fi
if [ -n "${1:-}" ]; then
  demo=$1 keep=1
else
  demo=$(mktemp -d "${TMPDIR:-/tmp}/tundrel-demo.XXXXXX")
fi
demo=$(mkdir -p "$demo" && cd "$demo" && pwd)
finish() {  # a temporary folder goes unless it is kept or the demo failed
  local status=$?
  if [ "$keep" = 1 ] || [ "$status" != 0 ]; then
    echo "demo folder:     $demo (remove it with: rm -rf $demo)"
  else
    rm -rf "$demo"
    echo "demo folder $demo removed (scripts/demo.sh --keep keeps it)"
  fi
}
trap finish EXIT
build=${BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || BUILD_DIR=$build "$root/scripts/test.sh" --configure-only
cmake --build "$build" --target tundrel-launcher core_fixture_full
# The packed programs are kept with the build: a second demo packs nothing again.
export TUNDREL_LZMA_CACHE=$build/launcher/tests/e2e/lzma-cache
program=$build/launcher/src/application/tundrel-launcher
core=$build/core_fixtures/full/liblauncher.so

rm -rf "$demo/work" "$demo/home" "$demo/tmp" "$demo/lock" "$demo/server" "$demo/screen" "$demo/daemons.log"
mkdir -p "$demo/bin" "$demo/work" "$demo/home" "$demo/tmp" "$demo/lock" "$demo/server"
cp "$program" "$demo/bin/tundrel-launcher"
python3 "$root/launcher/tests/e2e/make_releases.py" --out "$demo/served" --bootstrap "$program" \
  --core "$core" --core-version 3.0.0 --delay liblauncher.so=2 > /dev/null
echo "releases: bootstrap 2.1.3 (this build), core 3.0.0 (test core component), served as https://$host/"

# The user's X session stays reachable with the temporary HOME.
[ -z "${DISPLAY:-}" ] || export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
set +e
"$root/launcher/tests/harness/netns_run.sh" --host "$host" -- "$0" --inner "$demo" "$demo/bin/tundrel-launcher"
status=$?
set -e
if [ $status = 77 ]; then
  echo "demo: no private network namespace can be made here (run as root)" >&2
  exit 77
fi

if [ -f "$demo/window.xwd" ]; then
  python3 - "$demo/window.xwd" "$demo/window.png" <<'EOF' && rm -f "$demo/window.xwd"
# XWD (ZPixmap, 32 bits per pixel, as Xvfb keeps its screen) to PNG.
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
size, width, height, bpl, ncolors = header[0], header[4], header[5], header[12], header[19]
if header[11] != 32: sys.exit(1)
pixels = data[size + ncolors * 12:]
rows = b"".join(b"\0" + bytes(b for i in range(width) for b in pixels[y * bpl + i * 4:y * bpl + i * 4 + 3][::-1])
                for y in range(height))
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
open(sys.argv[2], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                             + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOF
fi

echo
echo "versions installed: core $(cat "$demo/work/launcher/.version" 2>/dev/null || echo none)," \
     "bootstrap $(cat "$demo/work/launcher/bootstrap.version" 2>/dev/null || echo none)"
if [ -f "$demo/core-record.txt" ]; then
  echo "core component calls: $(cut -f1 "$demo/core-record.txt" | sort -u | tr '\n' ' ')"
else
  echo "core component calls: none (it was not started)"
fi
if grep -qs "No launch road is available in this build." "$demo"/home/.tundrel/*_log.txt; then
  echo "note: this build of the program stops after its start-up (no update and launch road yet)"
fi
if [ "$keep" = 1 ] || [ "$status" != 0 ]; then
  echo "logs:            $demo/home/.tundrel/"
  echo "installed files: $demo/work/launcher/"
  [ ! -f "$demo/window.png" ] || echo "screenshot:      $demo/window.png"
  [ ! -f "$demo/window.xwd" ] || echo "screenshot:      $demo/window.xwd"
  echo "requests:        $demo/server/requests.txt"
  echo "daemons' output: $demo/daemons.log"
fi
exit $status
