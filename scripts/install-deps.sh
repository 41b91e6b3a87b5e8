#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Non-interactive and safe to run again.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache
  # clang with its sanitizer and libFuzzer runtimes (the AddressSanitizer build of CI)
  clang libclang-rt-14-dev
  # libraries compiled or linked in
  libgtk-3-dev libglib2.0-dev libjsoncpp-dev libcurl4-openssl-dev libsecret-1-dev
  lzma-dev liblzma-dev libutfcpp-dev libhowardhinnant-date-dev libsodium-dev nlohmann-json3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libx11-dev libxtst-dev gnome-keyring dbus dbus-x11 libsecret-tools python3 python3-jsonschema python3-kubernetes
  xz-utils openssl iproute2 util-linux libc-bin locales strace valgrind curl time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
