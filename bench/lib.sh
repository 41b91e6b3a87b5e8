# Shared by the bench/<area>/run.sh scripts (source it). Figures are compared like with like:
# whole process against whole process in interleaved rounds, medians with their spread, the
# ratio last, and one machine-readable line per figure that bench/run.sh gathers into its table:
#   FIGURE <name> <value> <goal>      goal: ">=x" or "<=x"

# Seconds one command takes, its output dropped.
bench_seconds() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'
}

# bench_reset_seconds <reset> <command>: bench_seconds of the command, after "<reset> <command>"
# (untimed, its output dropped; none when reset is empty).
bench_reset_seconds() {
  [ -z "$1" ] || "$1" "$2" > /dev/null
  bench_seconds "$2"
}

# "median min max" of the numbers given.
bench_stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f %.4f %.4f", m, v[1], v[NR] }'
}

# bench_compare <rounds> <label A> <command A> <label B> <command B> [<reset>]
# Runs the two commands (each one word: a function or program without arguments) in interleaved
# rounds, A first in even rounds and B first in odd ones; prints each median and spread and sets
# BENCH_A and BENCH_B to the medians and BENCH_RATIO to B's median over A's (A's speed as a
# multiple of B's). A reset command, when given, runs untimed before each timed one, with that
# command's name as its argument.
bench_compare() {
  local rounds=$1 label_a=$2 cmd_a=$3 label_b=$4 cmd_b=$5 reset=${6:-} i
  local -a a=() b=()
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      a+=("$(bench_reset_seconds "$reset" "$cmd_a")"); b+=("$(bench_reset_seconds "$reset" "$cmd_b")")
    else
      b+=("$(bench_reset_seconds "$reset" "$cmd_b")"); a+=("$(bench_reset_seconds "$reset" "$cmd_a")")
    fi
  done
  local sa sb
  read -r BENCH_A sa_min sa_max <<<"$(bench_stats "${a[@]}")"
  read -r BENCH_B sb_min sb_max <<<"$(bench_stats "${b[@]}")"
  printf '  %-34s median %.3fs, spread %.3f-%.3fs\n' "$label_a" "$BENCH_A" "$sa_min" "$sa_max"
  printf '  %-34s median %.3fs, spread %.3f-%.3fs\n' "$label_b" "$BENCH_B" "$sb_min" "$sb_max"
  BENCH_RATIO=$(awk -v a="$BENCH_A" -v b="$BENCH_B" 'BEGIN { printf "%.3f", b / a }')
  printf '  ratio over %d rounds: %sx\n' "$rounds" "$BENCH_RATIO"
}

# bench_figure <name> <value> <goal>
bench_figure() { echo "FIGURE $1 $2 $3"; }

# The same measures in the shorter forms some areas use.
#   seconds_of CMD...            bench_seconds
#   median V...                  the median alone
#   summary V...                 "median <m>s, spread <min>-<max>s"
#   figure NAME OURS REF GOAL    prints "FIGURE NAME <OURS/REF> GOAL"
seconds_of() { bench_seconds "$@"; }
median() {
  local m
  read -r m _ _ <<<"$(bench_stats "$@")"
  printf '%s' "$m"
}
summary() {
  local m lo hi
  read -r m lo hi <<<"$(bench_stats "$@")"
  printf 'median %.3fs, spread %.3f-%.3fs' "$m" "$lo" "$hi"
}
figure() {
  awk -v n="$1" -v a="$2" -v b="$3" -v g="$4" 'BEGIN { printf "FIGURE %s %.2f %s\n", n, a / b, g }'
}

# bench_enter_namespace <script> [args...]: the request queue speaks https only, so a bench that
# downloads runs inside the harness's private network namespace, where the harness CA is trusted
# (launcher/tests/harness/netns_run.sh; exit 77 where none can be made). Re-runs the script there
# and returns only inside it.
bench_enter_namespace() {
  [ -n "${TUNDREL_HARNESS_NS:-}" ] && return 0
  local script=$1
  shift
  exec "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../launcher/tests/harness/netns_run.sh" -- bash "$script" "$@"
}

# bench_serve <harness dir> <script.json> <work dir> <lifetime s> [test_server.py option...]:
# starts the harness's test_server.py (HTTPS on 127.0.0.1 with the namespace's trusted certificate,
# on a free port unless the options say otherwise) in the background; sets BENCH_SERVER to its pid
# and BENCH_URL to its address. Call inside the harness namespace (bench_enter_namespace).
bench_serve() {
  local harness=$1 script=$2 work=$3 lifetime=$4
  local ca=${TUNDREL_HARNESS_CA_DIR:?bench_serve runs inside the harness namespace}
  shift 4
  rm -f "$work/port"
  python3 "$harness/test_server.py" --script "$script" --port-file "$work/port" --lifetime "$lifetime" \
    --cert "$ca/server.pem" --key "$ca/server.key" "$@" &
  BENCH_SERVER=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  BENCH_URL="https://127.0.0.1:$(cat "$work/port")"
}
