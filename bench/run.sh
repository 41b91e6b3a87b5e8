#!/usr/bin/env bash
# Runs every benchmark area (bench/<area>/run.sh) against a build, printing each figure beside
# the reference tool measured in the same run. Usage: bench/run.sh [build-dir] [area...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shift || true
areas=("$@")
if [ ${#areas[@]} -eq 0 ]; then
  for d in "$here"/*/; do [ -x "$d/run.sh" ] && areas+=("$(basename "$d")"); done
fi
for area in "${areas[@]}"; do
  echo "== $area"
  "$here/$area/run.sh" "$build"
done
