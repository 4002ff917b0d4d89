#!/bin/sh
# The VST3 plug-in in a real DAW, as a user keeps a project: Ardour's Lua session tool on
# Ardour's Dummy audio backend, with a scratch home folder of its own (so Ardour's settings,
# plug-in cache and the plug-in's support folder never touch the user's). Builds Ardour's
# plug-in cache with its VST3 scanner (the Lua tool does not scan), creates a session with the
# plug-in on a stereo track behind a test tone, rolls 10 s, sets three parameters through the
# host, saves and closes; opens the session again, rolls 10 s and checks that every parameter
# came back as saved (but those a restore resets by design), that the tone comes out finite and
# not silent, and that the plug-in's saved state and the host's copy of its parameters agree
# after each save. Every Ardour process must exit 0.
#
# Usage: with-xvfb.sh daw_session_check.sh <Quorvane Instrument.vst3 bundle> <daw_session_state tool>
# Fails (never skips) when Ardour is missing: scripts/install-deps installs it.
set -eu

bundle=$1
state_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-daw.XXXXXX")
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT
trap 'exit 143' HUP INT TERM

fail() {
    echo "FAILED: $*" >&2
    for log in "$scratch"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 60 "$log" >&2; }
    done
    exit 1
}

command -v ardour7-lua >/dev/null 2>&1 || fail "ardour7-lua is missing (package ardour; scripts/install-deps installs it)"
scanner=""
for candidate in /usr/lib/ardour7/ardour-vst3-scanner /usr/lib/*/ardour7/ardour-vst3-scanner; do
    [ -x "$candidate" ] && { scanner=$candidate; break; }
done
[ -n "$scanner" ] || fail "Ardour's ardour-vst3-scanner is missing (package ardour)"
[ -d "$bundle" ] || fail "no plug-in bundle at $bundle"

# A home folder of its own: Ardour finds VST3 bundles in ~/.vst3 and Lua scripts in its
# configuration folder; the session lives there too.
home="$scratch/home"
mkdir -p "$home/.vst3" "$home/.config/ardour7/scripts" "$home/sessions"
# A copy, dated two minutes back: Ardour takes its plug-in cache for stale when the bundle is
# not older than the cache by a whole second, as a bundle just built is not.
cp -R "$bundle" "$home/.vst3/"
past=$(( $(date +%s) - 120 ))
find "$home/.vst3" -exec touch -h -d "@$past" {} +
cp "$here/daw/probe.lua" "$home/.config/ardour7/scripts/qvn_probe.lua"
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
# No session bus: the plug-in's credential store must never reach the user's keyring. The
# display stays: the plug-in's framework opens one even in a headless host (the default one
# when none is set), so the check runs under with-xvfb.sh, whose X server outlives it.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus"

export QVN_COMMON="$here/daw/common.lua"
export QVN_SESSION_DIR="$home/sessions/daw"
export QVN_SAVED="$scratch/saved.txt"
export QVN_REOPENED="$scratch/reopened.txt"
limit=${QUORVANE_DAW_TIMEOUT:-120}

# The scanner needs Ardour's libraries, which ardour7-lua's wrapper puts on the path itself.
LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    timeout "$limit" "$scanner" -f "$home/.vst3/$(basename "$bundle")" >"$scratch/scan.log" 2>&1 \
    || fail "the VST3 scanner failed"
grep -q "Found Plugin: Quorvane Instrument" "$scratch/scan.log" || fail "the scanner did not find the plug-in"

run_phase() {
    name=$1
    script=$2
    status=0
    timeout "$limit" ardour7-lua "$script" >"$scratch/$name.log" 2>&1 || status=$?
    cat "$scratch/$name.log" | grep -v '^\[' || true
    [ "$status" -eq 0 ] || fail "$name: ardour7-lua exited with $status"
    grep -q '^FAILED' "$scratch/$name.log" && fail "$name: a check failed"
    [ -f "$QVN_SESSION_DIR/daw.ardour" ] || fail "$name: no session file"
    "$state_tool" "$QVN_SESSION_DIR/daw.ardour" >"$scratch/$name-state.log" 2>&1 \
        || { cat "$scratch/$name-state.log" >&2; fail "$name: the plug-in's state and the host's copy differ"; }
}

echo "== create, set, save"
run_phase create "$here/daw/session_create.lua"
echo "== reopen, check, save again"
run_phase reopen "$here/daw/session_reopen.lua"
cat "$scratch/reopen-state.log"
echo "the plug-in's parameters came back as saved in Ardour"
