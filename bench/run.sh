#!/usr/bin/env bash
# Runs every benchmark area (bench/<area>/run.sh) against a build, printing each figure beside
# the reference tool measured in the same run, and at the end one table of every figure an area
# reported ("FIGURE <name> <value> <goal>" lines, see lib.sh) with its goal and whether it is met.
# An area that fails is listed as failed and the others still run.
# Usage: bench/run.sh [build-dir] [area...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
shift || true
areas=("$@")
if [ ${#areas[@]} -eq 0 ]; then
  for d in "$here"/*/; do [ -x "$d/run.sh" ] && areas+=("$(basename "$d")"); done
fi
figures=$(mktemp "${TMPDIR:-/tmp}/bench-figures.XXXXXX")
out=$(mktemp "${TMPDIR:-/tmp}/bench-out.XXXXXX")
trap 'rm -f "$figures" "$out"' EXIT
failed=()
for area in "${areas[@]}"; do
  echo "== $area"
  "$here/$area/run.sh" "$build" | tee "$out"
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("$area")
  grep '^FIGURE ' "$out" >> "$figures"
done
echo
echo "== figures"
awk '
  function met(v, g,   op, x) {
    op = substr(g, 1, 2); x = substr(g, 3) + 0
    if (op == ">=") return v + 0 >= x ? "yes" : "NO"
    if (op == "<=") return v + 0 <= x ? "yes" : "NO"
    return "-"
  }
  { printf "%-34s %10s  %-8s %s\n", $2, $3, $4, met($3, $4) }
  BEGIN { printf "%-34s %10s  %-8s %s\n", "figure", "value", "goal", "met" }
' "$figures"
for area in "${failed[@]}"; do printf '%-34s %10s  %-8s %s\n' "$area (area)" "-" "-" "FAILED"; done
[ ${#failed[@]} -eq 0 ]
