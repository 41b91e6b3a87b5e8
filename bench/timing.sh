# Timing helpers for the bench/<area>/run.sh scripts (sourced).
#   seconds_of CMD...   runs CMD (output to /dev/null) and prints its wall time in seconds
#   summary V...        "median <m>s, spread <min>-<max>s" of the given seconds
#   median V...         the median alone
#   figure NAME OURS REF GOAL   prints the line "FIGURE NAME <OURS/REF> GOAL"

seconds_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

summary() {
  local m
  m=$(median "$@")
  printf '%s\n' "$@" | sort -g | awk -v m="$m" '{ v[NR] = $1 } END { printf "median %.3fs, spread %.3f-%.3fs", m, v[1], v[NR] }'
}

figure() {
  awk -v n="$1" -v a="$2" -v b="$3" -v g="$4" 'BEGIN { printf "FIGURE %s %.2f %s\n", n, a / b, g }'
}
