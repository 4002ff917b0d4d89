#!/bin/sh
# Runs a command (a test program) with a Secret Service of its own: a private session bus
# (dbus-run-session) with GNOME Keyring's secrets component on it, keeping its keyrings in a
# temporary directory that is removed afterwards. The user's own bus and keyring are never
# touched. The login keyring is created there with an empty password and unlocked, so storing
# needs no prompt. QUORVANE_SECRET_SERVICE_TEST=1 tells the tests that the service they find
# is a throwaway one they may write to, and that one must answer: without it they fail.
#
# Without dbus-run-session or gnome-keyring-daemon the command is not run and the wrapper exits
# 77, which ctest reports as a skip (SKIP_RETURN_CODE). A gnome-keyring-daemon that does not
# start is a failure (exit 1): the tests were asked for and cannot run.
#
# Usage: with-secret-service.sh program [arguments...]
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "with-secret-service: dbus-run-session or gnome-keyring-daemon missing (scripts/install-deps installs them); not running $1" >&2
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT HUP INT TERM
mkdir -m 700 "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"

status=0
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
XDG_RUNTIME_DIR="$scratch/runtime" QUORVANE_SECRET_SERVICE_TEST=1 \
    dbus-run-session -- sh -c '
        # An empty line on standard input is the new login keyring'\''s (empty) password.
        if ! printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
            echo "with-secret-service: gnome-keyring-daemon did not start; no Secret Service to test" >&2
            exit 1
        fi
        exec "$@"' with-secret-service "$@" || status=$?
exit "$status"
