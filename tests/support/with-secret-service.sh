#!/bin/sh
# Runs a command (a test program) with a Secret Service of its own: a private session bus
# (dbus-run-session) with GNOME Keyring's secrets component on it, keeping its keyrings in a
# temporary directory that is removed afterwards. The user's own bus and keyring are never
# touched. The login keyring is created there with an empty password and unlocked, so storing
# needs no prompt. QUORVANE_SECRET_SERVICE_TEST=1 tells the tests that the service they find
# is a throwaway one they may write to.
#
# Without dbus-run-session or gnome-keyring-daemon the command runs as it is, on no bus, and
# the tests that need the service skip and say why.
#
# Usage: with-secret-service.sh program [arguments...]
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "with-secret-service: dbus-run-session or gnome-keyring-daemon missing; running without a Secret Service" >&2
    unset DBUS_SESSION_BUS_ADDRESS
    exec "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT HUP INT TERM
mkdir -m 700 "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"

status=0
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
XDG_RUNTIME_DIR="$scratch/runtime" QUORVANE_SECRET_SERVICE_TEST=1 \
    dbus-run-session -- sh -c '
        # An empty line on standard input is the new login keyring'\''s (empty) password.
        printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null \
            || echo "with-secret-service: gnome-keyring-daemon did not start" >&2
        exec "$@"' with-secret-service "$@" || status=$?
exit "$status"
