#!/bin/sh
# Runs a command (a test program that opens windows) with a fresh home folder of its own and an
# X server: the one in DISPLAY if there is one, otherwise a private Xvfb started here on a free
# display number (Xvfb picks it itself and reports it through -displayfd, so runs in parallel
# never race for one) and stopped afterwards. The program's exit code is this script's; the
# program is killed if it runs longer than QUORVANE_HOST_TEST_TIMEOUT seconds (default 45).
#
# The home folder, and the XDG folders below it, are removed afterwards: the plug-in writes its
# support folder there, and must not see or touch the user's. The session bus points at a
# socket that does not exist, so the plug-in's credential store can never reach the user's
# keyring.
#
# Usage: with-xvfb.sh program [arguments...]
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-host.XXXXXX")
xvfb_pid=""

cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' HUP INT TERM

mkdir -m 700 "$scratch/home" "$scratch/runtime"
# The program under test never reads the maker's update feed.
export QUORVANE_NO_UPDATE_CHECK=1

if [ -z "${DISPLAY:-}" ]; then
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "with-xvfb: DISPLAY is not set and Xvfb is not installed (scripts/install-deps installs it)" >&2
        exit 1
    fi

    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" \
        >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!

    # Xvfb writes the display number once it accepts connections; give it 10 s.
    tries=0
    while ! grep -q '[0-9]' "$scratch/display" 2>/dev/null; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "with-xvfb: Xvfb exited before it was ready:" >&2
            cat "$scratch/xvfb.log" >&2
            xvfb_pid=""
            exit 1
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "with-xvfb: Xvfb was not ready after 10 s:" >&2
            cat "$scratch/xvfb.log" >&2
            exit 1
        fi
        sleep 0.1
    done

    DISPLAY=":$(tr -dc '0-9' <"$scratch/display")"
    export DISPLAY
    echo "with-xvfb: started Xvfb on $DISPLAY"
else
    echo "with-xvfb: using the X server on $DISPLAY"
fi

HOME="$scratch/home"
XDG_CONFIG_HOME="$HOME/.config"
XDG_DATA_HOME="$HOME/.local/share"
XDG_CACHE_HOME="$HOME/.cache"
XDG_RUNTIME_DIR="$scratch/runtime"
DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-session-bus"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS

# The framework loads Xlib and its extensions at run time and unloads them when it shuts down,
# which leaves the caches Xlib keeps for the whole process looking like leaks to the leak
# checker of a sanitizer build (their owners are gone). Loaded from the start they stay until
# the process ends, and the leak checker sees what they still hold as reachable.
LD_PRELOAD="libX11.so.6:libXext.so.6:libXcursor.so.1:libXinerama.so.1:libXrender.so.1:libXrandr.so.2${LD_PRELOAD:+:$LD_PRELOAD}"
export LD_PRELOAD

status=0
timeout --kill-after=5 "${QUORVANE_HOST_TEST_TIMEOUT:-45}" "$@" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "with-xvfb: $1 did not finish within ${QUORVANE_HOST_TEST_TIMEOUT:-45} s" >&2
fi
exit "$status"
