#!/usr/bin/env bash
# A headless Quorvane started on files it cannot read.
#
#   damaged_files_e2e.sh E2E_SERVER QUORVANE
#
# In a scratch folder of its own, on a dummy JACK server under a private server name and
# e2e_server (a connection server on a loopback port), each run starts an application whose
# fresh home folder holds damaged files:
#   hostile   GlobalState.xml is the 13-byte text "<a><?x?>b</a>" and Quorvane.settings holds
#             "<?x?>b" inside its engine state (both once hung every start for ever, SIGTERM
#             ignored);
#   cut-off   Quorvane.settings is cut off inside an element;
#   random    Quorvane.settings is 300 random bytes.
# Each application must join group "e2e" (it reached its running state), exit with code 0 within
# 5 s of SIGTERM having written a fresh settings file with this run's state, and have kept every
# damaged file beside it byte for byte ("NAME.unreadable") with exactly one line of its output
# naming the file and the copy.
#
# Exit code 0 when every check passes, 77 when jackd is missing (the test is skipped), 2 for a
# bad command line, 1 for any failure (the logs are printed then).

set -u

E2E_NAME="damaged_files_e2e"
# shellcheck source=e2e_common.sh
. "$(dirname "$0")/e2e_common.sh"

e2e_check_programs "usage: damaged_files_e2e.sh E2E_SERVER QUORVANE" "$@"
SERVER_BIN=$1
APP_BIN=$2
e2e_read_slowdown
readonly EXIT_LIMIT_SECONDS=5
readonly JOIN_WAIT_SECONDS=$(( 20 * SLOWDOWN ))

e2e_begin
start_jack_server
start_connection_server "$SERVER_BIN"
say "connection server on 127.0.0.1:$PORT; JACK server name \"$JACK_DEFAULT_SERVER\""

readonly SETTINGS_HEAD='<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="allowBluetoothInput" val="1"/>
  <VALUE name="filterStateXML">
    <VelorinOvO>'

# The damaged files of each run, written into the home folder before the application starts
# (start_app calls it); the originals are kept in the scratch folder to compare the copies with.
e2e_prepare_home() {
    local name=$1 support="$2/.config/Quorvane"
    mkdir -p "$support" "$SCRATCH/originals-$name"
    case "$name" in
        hostile)
            printf '%s' '<a><?x?>b</a>' > "$support/GlobalState.xml"
            printf '%s<?x?>b</VelorinOvO>\n  </VALUE>\n</PROPERTIES>\n' "$SETTINGS_HEAD" > "$support/Quorvane.settings"
            ;;
        cut-off)
            printf '%s<ExtraState lastUsername="a' "$SETTINGS_HEAD" > "$support/Quorvane.settings"
            ;;
        random)
            head -c 300 /dev/urandom > "$support/Quorvane.settings"
            ;;
    esac
    cp "$support"/* "$SCRATCH/originals-$name/"
}

# Waits until application $1 has joined the group on the connection server.
wait_for_join() {
    local name=$1 ends=$(( SECONDS + JOIN_WAIT_SECONDS ))
    until grep -qx "group join $GROUP $name" "$SCRATCH/server.log"; do
        running "${APP_PID[$name]}" || return 1
        (( SECONDS < ends )) || return 1
        sleep 0.1
    done
}

# True when files $1 and $2 hold the same bytes.
same_bytes() {
    [ -f "$1" ] && [ -f "$2" ] && [ "$(od -An -v -tx1 "$1")" = "$(od -An -v -tx1 "$2")" ]
}

for name in hostile cut-off random; do
    start_app "$name"
    if ! wait_for_join "$name"; then
        fail "$name did not join $GROUP within ${JOIN_WAIT_SECONDS} s"
        stop_process "${APP_PID[$name]}"
        unset "APP_PID[$name]"
        continue
    fi

    pid=${APP_PID[$name]}
    kill -TERM "$pid" 2> /dev/null
    if ! wait_gone "$pid" "$EXIT_LIMIT_SECONDS"; then
        fail "$name still runs ${EXIT_LIMIT_SECONDS} s after SIGTERM"
        record_stacks
        stop_process "$pid"
        unset "APP_PID[$name]"
        continue
    fi
    wait "$pid"
    rc=$?
    unset "APP_PID[$name]"
    [ "$rc" -eq 0 ] || fail "$name exited with code $rc after SIGTERM, not 0"

    support="$(app_home "$name")/.config/Quorvane"
    log="$SCRATCH/app-$name.log"
    for original in "$SCRATCH/originals-$name"/*; do
        file="$support/$(basename "$original")"
        copy="$file.unreadable"
        if ! same_bytes "$original" "$copy"; then
            fail "$name did not keep its damaged $(basename "$file") byte for byte as $(basename "$copy")"
        fi
        lines=$(grep -cF -- "$file could not be read" "$log")
        if [ "$lines" -ne 1 ]; then
            fail "$name's output names $(basename "$file") in $lines lines, not one"
        elif ! grep -F -- "$file could not be read" "$log" | grep -qF -- "set aside as $copy"; then
            fail "$name's line about $(basename "$file") does not say where it went"
        fi
    done
    problem=$(saved_state_problem "$name")
    if [ -n "$problem" ]; then
        while IFS= read -r line; do fail "$line"; done <<< "$problem"
    else
        say "$name joined, quit within ${EXIT_LIMIT_SECONDS} s of SIGTERM and kept its damaged files aside"
    fi
done

if [ "$FAILED" -eq 0 ]; then
    say "all checks passed"
fi
exit "$FAILED"
