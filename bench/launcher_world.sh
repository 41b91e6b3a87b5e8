# Shared by the benchmarks that run the whole, unchanged tundrel-launcher (source it after lib.sh):
# the program with its folders, against the project's stand-in update service (the tree that
# launcher/tests/e2e/make_releases.py builds, served by the harness's test_server.py on port 443
# of a private network and mount namespace, as in the end-to-end tests).
#
#   bench_launcher_build <build dir>      builds the program and the test core component; sets
#                                         BENCH_PROGRAM and BENCH_CORE
#   bench_launcher_folders <work>         bin/tundrel-launcher (a copy of BENCH_PROGRAM) and the
#                                         empty folders of a first start
#   bench_launcher_fresh <work>           empties them again (home, tmp, lock, work): a fresh install
#   bench_in_namespace <work> <script> [arg...]
#                                         runs "<script> --inner <work> [arg...]" in the namespace
#   bench_serve_releases <work> <lifetime s>
#                                         inside it: serves <work>/served (BENCH_SERVER, stopped at
#                                         exit) and gives the runs their own HOME, no display
#   bench_launcher <work> [command...]    one run of bin/tundrel-launcher (under the command, such
#                                         as /usr/bin/time, when given), its output dropped
# The program's work folder is <work>/work; the core component lands in <work>/work/launcher.

bench_world_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_harness="$bench_world_root/launcher/tests/harness"
bench_make_releases="$bench_world_root/launcher/tests/e2e/make_releases.py"
bench_host=download.tundrel.invalid

bench_launcher_build() {
  cmake --build "$1" --target tundrel-launcher core_fixture_full > /dev/null
  BENCH_PROGRAM="$1/launcher/src/application/tundrel-launcher"
  BENCH_CORE="$1/core_fixtures/full/liblauncher.so"
}

bench_launcher_fresh() {
  local work=${1:?bench_launcher_fresh: no folder}
  rm -rf "$work/home" "$work/tmp" "$work/lock" "$work/work"
  mkdir -p "$work/home" "$work/tmp" "$work/lock" "$work/work"
}

bench_launcher_folders() {
  mkdir -p "$1/bin"
  cp "$BENCH_PROGRAM" "$1/bin/tundrel-launcher"
  bench_launcher_fresh "$1"
}

bench_in_namespace() {
  local work=$1 script=$2
  shift 2
  # A /tmp of its own: the program leaves its instance lock there.
  "$bench_harness/netns_run.sh" --private-tmp --host "$bench_host" -- "$script" --inner "$work" "$@"
}

bench_serve_releases() {
  local work=$1 lifetime=$2
  bench_serve "$bench_harness" "$work/served/script.json" "$work" "$lifetime" --port 443
  trap 'kill "$BENCH_SERVER" 2>/dev/null || true' EXIT
  export HOME="$work/home" TUNDREL_CORE_RECORD="$work/core-record.txt"
  export XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
  unset DISPLAY WAYLAND_DISPLAY
}

bench_launcher() {
  local work=$1
  shift
  "$@" "$work/bin/tundrel-launcher" --workDir "$work/work" --tmpDir "$work/tmp" --lockDir "$work/lock" \
    > /dev/null 2>&1
}
