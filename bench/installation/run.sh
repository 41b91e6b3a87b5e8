#!/usr/bin/env bash
# Installation inspection and the planner, beside the reference measured in the same run.
#   1. 3,000 files / 1 GiB (in the page cache): our inspection (8 sha1_worker threads) against
#      `find DIR -type f -print0 | xargs -0 -P8 sha1sum`; goal at least 1.3x as fast. A second
#      inspection through the same cacher must read no file content.
#   2. 10,000 empty files walked, hashed and planned; goal under 0.3 s.
#   3. The planner on 100,000 files / 10,000 folders; goal under 0.2 s, memory linear
#      (the resident growth at 10,000 files is printed beside it).
# Figures 2 and 3 are medians of $ROUNDS runs (default 7), each a process of its own.
# Usage: bench/installation/run.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib.sh"
build=${1:?usage: run.sh <build-dir>}
rounds=${ROUNDS:-7}
bin="$build/bench/installation/tundrel_installation_bench"
[ -x "$bin" ] || cmake --build "$build" --target tundrel_installation_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/installation-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree"
head -c $((1 << 30)) /dev/urandom > "$work/blob"
(cd "$tree" && split -n 3000 -a 4 "$work/blob" part.)
rm "$work/blob"
for i in $(seq 0 29); do mkdir "$tree/d$i"; done
n=0; for f in "$tree"/part.*; do mv "$f" "$tree/d$((n % 30))/"; n=$((n + 1)); done
find "$tree" -type f -exec cat {} + > /dev/null

seconds() { local start; start=$(date +%s.%N); "$@" > /dev/null; awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'; }
reference() { find "$tree" -type f -print0 | xargs -0 -P8 sha1sum; }
ref_s=$(seconds reference)
read -r _ first_s files first_hashed _ second_s _ second_hashed < <("$bin" inspect "$tree" "$work/inspect.log" | tr '\n' ' '; echo)
ratio=$(awk -v r="$ref_s" -v o="$first_s" 'BEGIN { printf "%.2f", r / o }')
echo "Inspection of $files files / 1 GiB (cached):"
echo "  ours ${first_s}s ($first_hashed files hashed)   | find | xargs -P8 sha1sum ${ref_s}s   ${ratio}x (goal >= 1.3x)"
echo "  second inspection, same cacher: ${second_s}s, $second_hashed files read (goal 0)"
bench_figure inspection_vs_sha1sum "$ratio" ">=1.3"

empty="$work/empty"
mkdir -p "$empty"
for i in $(seq 0 99); do mkdir "$empty/d$i"; (cd "$empty/d$i" && touch $(seq -f "f%g" 0 99)); done
walks=()
for ((i = 0; i < rounds; i++)); do
  read -r _ walk_s walk_files walk_ops < <("$bin" walkplan "$empty" "$work/walk.log")
  walks+=("$walk_s")
done
walk_m=$(median "${walks[@]}")
echo "10,000 empty files walked and planned: $(summary "${walks[@]}") ($walk_files files, $walk_ops operations;" \
     "goal < 0.3 s)"
bench_figure walk_and_plan_10k "$(awk -v s="$walk_m" 'BEGIN { printf "%.2f", 0.3 / s }')" ">=1"

read -r _ small_s small_ops small_kib _ small_cur_s _ _ < <("$bin" plan 10000 1000 | tr '\n' ' '; echo)
fresh=(); cur=()
for ((i = 0; i < rounds; i++)); do
  read -r _ fresh_s fresh_ops fresh_kib _ cur_s cur_ops _ < <("$bin" plan 100000 10000 | tr '\n' ' '; echo)
  fresh+=("$fresh_s"); cur+=("$cur_s")
done
fresh_m=$(median "${fresh[@]}")
echo "Planner, 100,000 files / 10,000 folders ($fresh_ops operations, +${fresh_kib} KiB); goal < 0.2 s:"
echo "  from empty  $(summary "${fresh[@]}")"
echo "  up to date  $(summary "${cur[@]}") ($cur_ops operations)"
echo "  at 10,000 files / 1,000 folders: ${small_s}s ($small_ops operations, +${small_kib} KiB)"
bench_figure planner_100k "$(awk -v s="$fresh_m" 'BEGIN { printf "%.2f", 0.2 / s }')" ">=1"
