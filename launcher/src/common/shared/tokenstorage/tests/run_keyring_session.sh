#!/bin/sh
# Runs a test program inside a private session bus with a gnome-keyring Secret Service and an
# unlocked login keyring, in temporary data, runtime and home folders. Exits 77 (skipped) with
# the reason when no such keyring can be started here.
set -u

if [ "${1:-}" = "--inside" ]; then
    shift
    # An empty password would ask through a prompt; any other creates the keyring unlocked.
    if ! printf 'tundrel-keyring-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
        echo "SKIP: gnome-keyring-daemon did not start on the private bus"
        exit 77
    fi
    if ! printf 'probe' | timeout 20 secret-tool store --label=probe tundrel-probe 1 >/dev/null 2>&1; then
        echo "SKIP: the keyring daemon does not store items (no unlocked default collection)"
        exit 77
    fi
    timeout 20 secret-tool clear tundrel-probe 1 >/dev/null 2>&1
    TUNDREL_KEYRING_SESSION=1 exec "$@"
fi

for tool in dbus-run-session dbus-send gnome-keyring-daemon secret-tool timeout; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/data" "$dir/config" "$dir/home" "$dir/run"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
export XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home"

dbus-run-session -- sh "$0" --inside "$@"
