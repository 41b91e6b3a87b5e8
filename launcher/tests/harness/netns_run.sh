#!/usr/bin/env bash
# Runs a command inside a private mount + network namespace made for tests:
#   - `lo` up, and (unless --no-veth) a veth pair up with an address, so the program's network
#     check (which ignores loopback) sees a network;
#   - /etc/hosts replaced (bind mount) by a file mapping every --host name to 127.0.0.1
#     ("--host NAME=ADDRESS" to another loopback address, e.g. 127.0.0.2);
#   - a test CA made with openssl, with a server certificate for the --host names, localhost
#     and 127.0.0.1; the system CA bundle plus that CA bind-mounted over
#     /etc/ssl/certs/ca-certificates.crt (Debian's libcurl reads only that file).
#   - with --private-tmp, a /tmp of its own (an empty tmpfs), so that files at fixed names there
#     (the program's instance lock) are neither seen nor left behind; the top-level entries of
#     the old /tmp that hold a --keep path, the current directory, $TMPDIR, the --ca-dir, a path
#     among the command's arguments or a sanitizer suppression file are bound back in;
#   - with --mount-only, only the mount namespace and the private /tmp: no network, no CA.
# Certificate checking stays on: the test CA is trusted the way any system CA is.
#
# Usage: netns_run.sh [--host NAME]... [--no-veth] [--ca-dir DIR] [--private-tmp [--keep PATH]...]
#                     [--mount-only] -- command [args...]
# The command sees TUNDREL_HARNESS_NS=1 and TUNDREL_HARNESS_CA_DIR (ca.pem, server.pem,
# server.key), or with --mount-only TUNDREL_HARNESS_TMP=1 only. Exit status: the command's, or
# 77 when no namespace can be made here.
set -euo pipefail

hosts=()
veth=1
ca_dir=""
private_tmp=0
mount_only=0
keep=()
while [ $# -gt 0 ]; do
  case "$1" in
    --host) hosts+=("$2"); shift 2 ;;
    --no-veth) veth=0; shift ;;
    --ca-dir) ca_dir="$2"; shift 2 ;;
    --private-tmp) private_tmp=1; shift ;;
    --keep) keep+=("$2"); shift 2 ;;
    --mount-only) mount_only=1; private_tmp=1; shift ;;
    --) shift; break ;;
    *) echo "netns_run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "netns_run.sh: no command" >&2; exit 2; }

if [ "${TUNDREL_HARNESS_INNER:-}" != 1 ]; then
  if [ $mount_only = 1 ]; then space=m; else space=mn; fi
  if [ "$(id -u)" = 0 ]; then flags=(-$space); else flags=(-r$space); fi
  if ! unshare "${flags[@]}" true 2>/dev/null; then
    echo "netns_run.sh: cannot create a private namespace (unshare ${flags[*]} failed)" >&2
    exit 77
  fi
  args=()
  for h in "${hosts[@]}"; do args+=(--host "$h"); done
  [ $veth = 1 ] || args+=(--no-veth)
  [ -z "$ca_dir" ] || args+=(--ca-dir "$ca_dir")
  [ $private_tmp = 0 ] || args+=(--private-tmp)
  [ $mount_only = 0 ] || args+=(--mount-only)
  for k in "${keep[@]}"; do args+=(--keep "$k"); done
  TUNDREL_HARNESS_INNER=1 exec unshare "${flags[@]}" --propagation private "$0" "${args[@]}" -- "$@"
fi
unset TUNDREL_HARNESS_INNER

if [ $private_tmp = 1 ]; then
  # The entries of the old /tmp to bind back, found before the tmpfs hides them.
  tops=()
  # Sanitizer suppression files (scripts/test.sh puts the ThreadSanitizer one under /tmp).
  for options in "${TSAN_OPTIONS:-}" "${LSAN_OPTIONS:-}" "${ASAN_OPTIONS:-}" "${UBSAN_OPTIONS:-}"; do
    while read -r file; do keep+=("$file"); done < <(printf '%s\n' "$options" | tr ': ' '\n\n' |
                                                    sed -n 's/^suppressions=//p')
  done
  for k in "${keep[@]}" "$PWD" "${TMPDIR:-}" "$ca_dir" "$@"; do
    [ -n "$k" ] || continue
    path=$(realpath -m -- "$k")
    case "$path" in /tmp/?*) top=${path#/tmp/}; tops+=("${top%%/*}") ;; esac
  done
  exec 9</tmp
  mount -t tmpfs -o mode=1777 tundrel-tmp /tmp
  for top in "${tops[@]}"; do
    [ -e "/tmp/$top" ] || [ ! -e "/proc/self/fd/9/$top" ] && continue
    if [ -d "/proc/self/fd/9/$top" ]; then mkdir "/tmp/$top"; else : > "/tmp/$top"; fi
    mount --no-canonicalize --bind "/proc/self/fd/9/$top" "/tmp/$top"
  done
  exec 9<&-
  [ -d "$PWD" ] && cd "$PWD"
fi

if [ $mount_only = 1 ]; then
  export TUNDREL_HARNESS_TMP=1
  exec "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tundrel-netns.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -n "$ca_dir" ] || ca_dir="$work/ca"
mkdir -p "$ca_dir"

ip link set lo up
if [ $veth = 1 ]; then
  ip link add tundrel0 type veth peer name tundrel1
  ip addr add 10.213.7.1/30 dev tundrel0
  ip link set tundrel0 up
  ip link set tundrel1 up
fi

{
  echo "127.0.0.1 localhost"
  echo "::1 localhost"
  for h in "${hosts[@]}"; do
    case "$h" in *=*) echo "${h#*=} ${h%%=*}" ;; *) echo "127.0.0.1 $h" ;; esac
  done
} > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

if [ ! -f "$ca_dir/ca.pem" ]; then
  san="DNS:localhost,IP:127.0.0.1"
  for h in "${hosts[@]}"; do san="$san,DNS:${h%%=*}"; done
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Tundrel Test CA" -keyout "$ca_dir/ca.key" -out "$ca_dir/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" \
    -keyout "$ca_dir/server.key" -out "$work/server.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$work/ext.cnf"
  openssl x509 -req -in "$work/server.csr" -CA "$ca_dir/ca.pem" -CAkey "$ca_dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$work/ext.cnf" -out "$ca_dir/server.pem" 2>/dev/null
fi
bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$ca_dir/ca.pem" > "$work/ca-bundle.crt" 2>/dev/null || cp "$ca_dir/ca.pem" "$work/ca-bundle.crt"
mount --bind "$work/ca-bundle.crt" "$bundle"

export TUNDREL_HARNESS_NS=1 TUNDREL_HARNESS_CA_DIR="$ca_dir"
[ $private_tmp = 0 ] || export TUNDREL_HARNESS_TMP=1
set +e
"$@"
rc=$?
umount "$bundle" /etc/hosts 2>/dev/null
exit $rc
