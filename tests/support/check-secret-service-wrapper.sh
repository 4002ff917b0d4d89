#!/bin/sh
# Checks that the Secret Service cases cannot pass without a Secret Service, whichever part of
# it is missing:
#   - a gnome-keyring-daemon that fails to start (a fake one first in PATH): the wrapper fails;
#   - no dbus-run-session or gnome-keyring-daemon on PATH: the wrapper reports a skip (77);
#   - the test program told it runs under the wrapper (QUORVANE_SECRET_SERVICE_TEST=1) but on
#     no bus: its Secret Service cases fail rather than skip.
#
# Usage: check-secret-service-wrapper.sh <with-secret-service.sh> <test program> [arguments...]
set -u

wrapper=$1
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wrapper-check.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT HUP INT TERM
mkdir "$scratch/failing" "$scratch/lonely"
printf '#!/bin/sh\necho "fake gnome-keyring-daemon: refusing to start" >&2\nexit 1\n' >"$scratch/failing/gnome-keyring-daemon"
chmod +x "$scratch/failing/gnome-keyring-daemon"
cp "$scratch/failing/gnome-keyring-daemon" "$scratch/lonely/"

failures=0

# expect NAME WANTED STATUS: WANTED is "fail" (any status but 0 and 77) or a number.
expect() {
    if [ "$2" = fail ]; then
        [ "$3" -ne 0 ] && [ "$3" -ne 77 ] && ok=1 || ok=0
    else
        [ "$3" -eq "$2" ] && ok=1 || ok=0
    fi
    if [ "$ok" -eq 1 ]; then
        echo "ok: $1 (exit $3)"
    else
        echo "FAILED: $1: exit $3, expected $2" >&2
        failures=$((failures + 1))
    fi
}

PATH="$scratch/failing:$PATH" "$wrapper" "$@" >"$scratch/out" 2>&1
status=$?
expect "a gnome-keyring-daemon that does not start" fail "$status"
grep -q "did not start" "$scratch/out" || { echo "FAILED: the wrapper did not say the daemon did not start" >&2; failures=$((failures + 1)); }

# A PATH with only the fake daemon on it: no dbus-run-session.
PATH="$scratch/lonely" "$wrapper" "$@" >"$scratch/out" 2>&1
expect "no dbus-run-session" 77 $?

env -u DBUS_SESSION_BUS_ADDRESS QUORVANE_SECRET_SERVICE_TEST=1 "$@" >"$scratch/out" 2>&1
expect "the test program under the wrapper's marker on no bus" fail $?
if grep -q "SKIPPED" "$scratch/out"; then
    echo "FAILED: a Secret Service case skipped under the wrapper's marker:" >&2
    grep "SKIPPED" "$scratch/out" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
