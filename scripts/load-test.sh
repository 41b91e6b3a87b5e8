#!/usr/bin/env bash
# Runs the whole suite of each build three times over (ctest --repeat until-fail:3) while
# stress-ng keeps twice as many CPU hogs busy as there are cores: no test may depend on how fast
# the machine is.
#
#   scripts/load-test.sh [--cpus LIST] [--config NAME]... [test.sh options and ctest args...]
#
#   --config  a build of scripts/test.sh (normal, asan, tsan, crates); repeatable; default
#             normal, asan and tsan
#   --cpus    run the suite and the load on these cores only (taskset list, e.g. 0-3), so a shared
#             machine keeps its other cores; default: every core this shell may use
#
# Each build is first brought up to date without the load (scripts/test.sh --build-only), then its
# suite runs with the load on the same cores. Every other argument goes to scripts/test.sh (e.g.
# --werror, -D options, -R Sha1). Installs stress-ng (Debian) when it is missing. Ends with one
# line per build and fails when any build failed.
set -euo pipefail
cd "$(dirname "$0")/.."

configs=()
cpus=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --config) configs+=("${2:?--config needs a name}"); shift 2 ;;
    --config=*) configs+=("${1#--config=}"); shift ;;
    --cpus) cpus=${2:?--cpus needs a list}; shift 2 ;;
    --cpus=*) cpus=${1#--cpus=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
[ ${#configs[@]} -gt 0 ] || configs=(normal asan tsan)

if ! command -v stress-ng > /dev/null; then
  echo "load-test: installing stress-ng"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends stress-ng
fi

pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
cores=$("${pin[@]}" nproc)
hogs=$((2 * cores))

load=""
stop_load() {
  [ -z "$load" ] && return
  kill "$load" 2>/dev/null || true
  wait "$load" 2>/dev/null || true
  load=""
}
trap stop_load EXIT

mkdir -p build-logs
summary=()
failed=0
for config in "${configs[@]}"; do
  ./scripts/test.sh --config "$config" --build-only "${args[@]}"
  echo "=== $config: the suite three times under $hogs CPU hogs on $cores core(s)${cpus:+ ($cpus)}"
  "${pin[@]}" stress-ng --cpu "$hogs" --timeout 0 --quiet &
  load=$!
  start=$SECONDS
  status=0
  log="build-logs/load-$config.log"
  "${pin[@]}" ./scripts/test.sh --config "$config" "${args[@]}" --repeat until-fail:3 2>&1 | tee "$log" ||
    status=$?
  took=$((SECONDS - start))
  stop_load
  result=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n1 || true)  # none when the build failed
  [ "$status" -eq 0 ] || failed=$((failed + 1))
  summary+=("$(printf '%-6s %3dm%02ds  %s' "$config" $((took / 60)) $((took % 60)) "${result:-exit $status}")")
done

echo "=== load test: ${hogs} CPU hogs on ${cores} core(s), every test up to three times"
printf '%s\n' "${summary[@]}"
[ "$failed" -eq 0 ] || { echo "load-test: $failed build(s) failed under load"; exit 1; }
