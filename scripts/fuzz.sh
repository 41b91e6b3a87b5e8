#!/usr/bin/env bash
# Fuzzes every target (or the named ones) with libFuzzer for a while, growing a scratch corpus
# seeded from the tree's: scripts/fuzz.sh [seconds-per-target] [target...]
# Builds with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/.
# Crashing inputs land in build-fuzz/artifacts/; a small one is worth adding to the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTUNDREL_FUZZ=ON -DTUNDREL_SANITIZE=ON -DTUNDREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel
mkdir -p "$build/artifacts"
fuzzed=0
while IFS='|' read -r name corpus; do
  [ -n "$name" ] || continue
  [ $# -gt 0 ] && [[ " $* " != *" $name "* ]] && continue
  scratch="$build/corpus/$name"
  mkdir -p "$scratch"
  echo "== $name ($seconds s)"
  exe=$(find "$build" -type f -name "$name" -perm -u+x | head -n1)
  [ -n "$exe" ] || { echo "fuzz.sh: no binary for $name in $build" >&2; exit 1; }
  "$exe" -max_total_time="$seconds" -artifact_prefix="$build/artifacts/$name-" "$scratch" "$corpus"
  fuzzed=$((fuzzed + 1))
done < "$build/fuzz_targets.txt"
if [ "$fuzzed" -eq 0 ]; then
  echo "fuzz.sh: no fuzz target${*:+ named $*}" >&2
  exit 1
fi
