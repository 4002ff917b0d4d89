#!/usr/bin/env bash
# End-to-end run of two headless Quorvane applications on a connection server.
#
#   headless_e2e.sh E2E_SERVER E2E_MEMBER QUORVANE
#
# Starts, in a scratch folder of its own: a dummy JACK server under a private server name (so
# that no other JACK server, a user's or a parallel run's, is touched), e2e_server on a
# loopback port of the system's choice, and two `Quorvane --headless` processes ("alice" and
# "bob") with home folders of their own, which connect to that server and join the group "e2e"
# with a group password. e2e_member then joins the group as "carol" and waits until both have
# joined and confirmed their UDP paths. Then the applications' JACK ports are checked, both get
# SIGTERM and must exit with code 0 within a time limit, and each home folder must hold the
# settings file with its engine state and a device state that names the JACK device (type "JACK",
# device "system"), and the group password nowhere in clear.
#
# Needs no display and no sound card; everything talks over 127.0.0.1. Exit code 0 when every
# check passes, 77 when jackd is missing (the test is skipped), 2 for a bad command line, 1 for
# any failure (the logs are printed then). Every process it starts is ended on exit, and the
# scratch folder is removed.

set -u

E2E_NAME="headless_e2e"
readonly MEMBER_WAIT_SECONDS=60   # carol's limit for seeing both members confirmed
readonly APP_START_WAIT_SECONDS=30  # the first application's start, up to its group join
readonly EXIT_WAIT_SECONDS=20     # an application's exit after SIGTERM

# shellcheck source=e2e_common.sh
. "$(dirname "$0")/e2e_common.sh"

e2e_check_programs "usage: headless_e2e.sh E2E_SERVER E2E_MEMBER QUORVANE" "$@"
SERVER_BIN=$1
MEMBER_BIN=$2
APP_BIN=$3

MEMBER_PID=""
# shellcheck disable=SC2317  # run by the clean-up
e2e_cleanup_extra() { stop_process "$MEMBER_PID"; }

e2e_begin

#==== JACK ====
start_jack_server --no-realtime
say "JACK server \"$JACK_DEFAULT_SERVER\" runs (dummy, 48000 Hz, 128 frames)"

#==== connection server ====
start_connection_server "$SERVER_BIN"
say "connection server on 127.0.0.1:$PORT"

#==== two headless applications ====
# A fresh group password for each run; it must never reach a file in clear.
PASSWORD="e2e-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

start_member() {
    start_app "$1" -p "$PASSWORD"
    say "started $1 (pid ${APP_PID[$1]})"
}

# Both applications start at the same moment, as two users' launches may: each opens its audio
# devices only while it holds the application's start lock, because JACK clients set up at the
# same moment by two processes can hang inside libjack. With QUORVANE_E2E_STAGGER=1 the second
# one starts only once the first has joined the group.
start_member alice
if [ "${QUORVANE_E2E_STAGGER:-0}" = "1" ]; then
    joined=0
    for (( i = 0; i < APP_START_WAIT_SECONDS * 10; i++ )); do
        if grep -qx "group join $GROUP alice" "$SCRATCH/server.log"; then joined=1; break; fi
        running "${APP_PID[alice]}" || break
        sleep 0.1
    done
    if [ "$joined" -ne 1 ]; then
        if running "${APP_PID[alice]}"; then
            give_up "alice did not join $GROUP on the connection server within ${APP_START_WAIT_SECONDS} s"
        fi
        wait "${APP_PID[alice]}"
        give_up "alice exited with code $? before it joined $GROUP"
    fi
fi
start_member bob

#==== a third member sees both join ====
"${ORPHAN_GUARD[@]}" "$MEMBER_BIN" --port "$PORT" --user carol --group "$GROUP" --password "$PASSWORD" \
    --timeout "$MEMBER_WAIT_SECONDS" alice bob < /dev/null > "$SCRATCH/member-carol.log" 2>&1 8>&- 9>&- &
MEMBER_PID=$!
early_exit=""
while running "$MEMBER_PID"; do
    for name in alice bob; do
        if ! running "${APP_PID[$name]}"; then
            wait "${APP_PID[$name]}"
            early_exit="$name exited with code $? before carol saw both members"
            break 2
        fi
    done
    sleep 0.2
done
if [ -n "$early_exit" ]; then
    give_up "$early_exit"
fi
wait "$MEMBER_PID"
member_rc=$?
MEMBER_PID=""
sed 's/^/  carol: /' "$SCRATCH/member-carol.log"
[ "$member_rc" -eq 0 ] || give_up "carol did not see alice and bob join and confirm their UDP paths (e2e_member exit code $member_rc)"
say "carol saw alice and bob join $GROUP and confirm their UDP paths"

#==== the applications' JACK ports ====
# JUCE names its JACK client "Quorvane"; JACK makes the second one unique ("Quorvane-01").
list_jack_ports > "$SCRATCH/jack-ports.log" 2>&1
clients=$(awk -F: '$1 ~ /^Quorvane/ { print $1 }' "$SCRATCH/jack-ports.log" | sort -u)
client_count=$(printf '%s' "$clients" | grep -c .)
if [ "$client_count" -eq 2 ]; then
    say "JACK lists the ports of two Quorvane clients: ${clients//$'\n'/ }"
else
    fail "jack_lsp lists $client_count Quorvane JACK client(s), not 2 (see jack-ports.log)"
fi

#==== SIGTERM, exit codes and saved state ====
for name in alice bob; do kill -TERM "${APP_PID[$name]}" 2> /dev/null; done
for name in alice bob; do
    pid=${APP_PID[$name]}
    if wait_gone "$pid" "$EXIT_WAIT_SECONDS"; then
        wait "$pid"
        rc=$?
        unset "APP_PID[$name]"
        if [ "$rc" -eq 0 ]; then
            say "$name exited with code 0 after SIGTERM"
        else
            fail "$name exited with code $rc after SIGTERM, not 0"
        fi
    else
        fail "$name still runs ${EXIT_WAIT_SECONDS} s after SIGTERM"
    fi
done

for name in alice bob; do
    home=$(app_home "$name")
    settings=$(app_settings "$name")
    problem=$(saved_state_problem "$name")
    if [ -n "$problem" ]; then
        while IFS= read -r line; do fail "$line"; done <<< "$problem"
    else
        # The options that saving the device state writes beside it.
        for key in shouldOverrideSampleRate shouldCheckForNewVersion allowBluetoothInput recentSetupFiles \
                   lastRecentsSetupFolder; do
            grep -q "<VALUE name=\"$key\"" "$settings" || fail "$name's settings file holds no \"$key\" value"
        done
        say "$name saved its engine state and its device state: $(saved_device_state "$settings" | tr -s ' \n' ' ')"
    fi
    leaked=$(grep -rlF -- "$PASSWORD" "$home" 2> /dev/null)
    if [ -n "$leaked" ]; then
        fail "$name's home folder holds the group password in clear: ${leaked//$SCRATCH\//}"
    fi
    if grep -qF -- "$PASSWORD" "$SCRATCH/app-$name.log"; then
        fail "$name wrote the group password to its output"
    fi
done

if [ "$FAILED" -eq 0 ]; then
    say "all checks passed"
fi
exit "$FAILED"
