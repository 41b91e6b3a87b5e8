#!/usr/bin/env bash
# Configures, builds and runs every test (CTest) of one build, the way CI does (.ci/run):
#
#   scripts/test.sh [--config normal|asan|tsan|crates] [--werror] [--build-only|--configure-only]
#                   [-D<cmake option>...] [ctest args...]
#
#   normal  g++, RelWithDebInfo, in build/ (the default)
#   asan    clang, Debug under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer,
#           fuzz targets as libFuzzer binaries replaying their corpora, in build-asan/
#   tsan    g++, RelWithDebInfo under ThreadSanitizer, in build-tsan/
#   crates  the resource-model libraries on their own (cmake -S crates), in build-crates/
#
# --werror makes warnings errors (CI builds with it); --build-only configures and builds, and runs
# nothing; --configure-only only configures (scripts/demo.sh makes its build folder so, the same
# as this script's). -D options go to cmake, every other argument to ctest (e.g. -R Sha1).
# BUILD_DIR overrides the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

config=normal
werror=OFF
build_only=0
configure_only=0
cmake_args=()
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --config) config=${2:?--config needs a name}; shift 2 ;;
    --config=*) config=${1#--config=}; shift ;;
    --werror) werror=ON; shift ;;
    --build-only) build_only=1; shift ;;
    --configure-only) configure_only=1; shift ;;
    -D*) cmake_args+=("$1"); shift ;;
    *) ctest_args+=("$1"); shift ;;
  esac
done

source_dir=.
gcc=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
case "$config" in
  normal) dir=build; cmake_args=("${gcc[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}") ;;
  asan) dir=build-asan
    cmake_args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTUNDREL_SANITIZE=ON
                -DTUNDREL_FUZZ=ON "${cmake_args[@]}")
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} ;;
  tsan) dir=build-tsan
    cmake_args=("${gcc[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNDREL_TSAN=ON "${cmake_args[@]}")
    # A copy every user can read: the unprivileged re-runs cannot enter a root-only checkout.
    tsan_supp=$(mktemp /tmp/tundrel-tsan-XXXXXX.supp)
    cp cmake/tsan.supp "$tsan_supp" && chmod 0644 "$tsan_supp"
    export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$tsan_supp} ;;
  crates) dir=build-crates; source_dir=crates
    # The compiler and flags of the whole tree's normal build, so that a compiler cache (CI's)
    # serves the crates' objects of one build to the other.
    cmake_args=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_POSITION_INDEPENDENT_CODE=ON
                -DCRATES_BUILD_TESTS=ON -DCRATES_WERROR="$werror" "${cmake_args[@]}") ;;
  *) echo "scripts/test.sh: unknown config '$config' (normal, asan, tsan, crates)" >&2; exit 2 ;;
esac
[ "$source_dir" = . ] && cmake_args+=(-DTUNDREL_WERROR="$werror")
build=${BUILD_DIR:-$dir}

# The wall time of each part, printed last ("times (config): ...", read by .ci/run).
times=()
timed() {  # timed <part> <command...>
  local part=$1 start=$SECONDS
  shift
  "$@"
  times+=("$part $((SECONDS - start))s")
}
finish() {
  echo "times ($config): ${times[*]}"
  [ -z "${tsan_supp:-}" ] || rm -f "$tsan_supp"
}
trap finish EXIT

timed configure cmake -S "$source_dir" -B "$build" -G Ninja "${cmake_args[@]}"
[ "$configure_only" = 0 ] || exit 0
timed build cmake --build "$build" --parallel
[ "$build_only" = 0 ] || exit 0
log="$build/ctest-output.log"
status=0
start=$SECONDS
ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)" \
  "${ctest_args[@]}" 2>&1 | tee "$log" || status=$?
times+=("tests $((SECONDS - start))s")

# How many seed-corpus replays (CTest label fuzz-corpus) this build registered and ran.
mapfile -t corpus_tests < <(ctest --test-dir "$build" -N -L fuzz-corpus "${ctest_args[@]}" |
                            sed -n 's/^ *Test *#[0-9]*: //p')
ran=0
for name in "${corpus_tests[@]}"; do
  grep -Eq "Test +#[0-9]+: $name [ .]*Passed" "$log" && ran=$((ran + 1))
done
echo "fuzz corpus ($config): $ran of ${#corpus_tests[@]} corpus tests ran and passed"
exit "$status"
