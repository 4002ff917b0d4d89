#!/usr/bin/env bash
# Quitting a headless Quorvane application whatever its JACK server does.
#
#   quit_e2e.sh E2E_SERVER QUORVANE
#
# In a scratch folder of its own, on a dummy JACK server under a private server name and
# e2e_server (a connection server on a loopback port), with a fresh home folder for each
# application:
#   paused    an application joins group "e2e", is stopped (SIGSTOP) for 2 s, continued and sent
#             SIGTERM: it must exit with code 0 within 5 s, having written its settings file after
#             the SIGTERM with its engine state and its device state (type "JACK", device
#             "system"). On a real-time JACK server such a pause leaves the server's request
#             thread stuck, so closing the JACK client hangs in libjack and the application's
#             quit watchdog ends it; the run says which way it ended.
#   server-kill, server-term
#             the JACK server is killed (SIGKILL) or stopped (SIGTERM) under a member of the group:
#             the application must keep running (no crash) and say that it runs without audio,
#             then exit with code 0 within 5 s of SIGTERM with its state saved as above.
#   together  the JACK server and an application get SIGTERM at the same moment (the server up
#             to 150 ms after the application, or first), 20 times: the application must never
#             die of a signal or leave a core file, and must exit within 5 s.
#
# QUORVANE_QUIT_E2E_ROUNDS sets the number of "together" rounds. Exit code 0 when every check
# passes, 77 when jackd is missing (the test is skipped), 2 for a bad command line, 1 for any
# failure (the logs are printed then).

set -u

E2E_NAME="quit_e2e"
# shellcheck source=e2e_common.sh
. "$(dirname "$0")/e2e_common.sh"

e2e_check_programs "usage: quit_e2e.sh E2E_SERVER QUORVANE" "$@"
SERVER_BIN=$1
APP_BIN=$2
e2e_read_slowdown
readonly EXIT_LIMIT_SECONDS=5      # an application's exit after SIGTERM
readonly JOIN_WAIT_SECONDS=$(( 20 * SLOWDOWN ))   # an application's start, up to its group join
readonly PORTS_WAIT_SECONDS=$(( 15 * SLOWDOWN ))  # an application's start, up to its JACK ports
readonly ROUNDS=${QUORVANE_QUIT_E2E_ROUNDS:-20}
[[ "$ROUNDS" =~ ^[0-9]+$ ]] || { echo "quit_e2e: QUORVANE_QUIT_E2E_ROUNDS is not a number: $ROUNDS" >&2; exit 2; }

e2e_begin

# Core files of a crashed application land in its home folder (its working folder).
ulimit -c unlimited 2> /dev/null || true

start_connection_server "$SERVER_BIN"
say "connection server on 127.0.0.1:$PORT; JACK server name \"$JACK_DEFAULT_SERVER\""

# Waits until application $1 has joined the group on the connection server.
wait_joined() {
    local name=$1 i
    for (( i = 0; i < JOIN_WAIT_SECONDS * 10; i++ )); do
        grep -qx "group join $GROUP $name" "$SCRATCH/server.log" && return 0
        running "${APP_PID[$name]}" || return 1
        sleep 0.1
    done
    return 1
}

# Sends SIGTERM to application $1 and checks that it exits with code 0 within the limit and that
# its settings file was written after the SIGTERM with its engine and device state. Says how
# the quit ended ($2: what happened before).
check_quit() {
    local name=$1 what=$2 pid=${APP_PID[$1]} marker settings rc started elapsed problem
    marker="$SCRATCH/before-sigterm-$name"
    settings=$(app_settings "$name")
    touch "$marker"
    started=$(date +%s%N)
    kill -TERM "$pid" 2> /dev/null
    if ! wait_gone "$pid" "$EXIT_LIMIT_SECONDS"; then
        fail "$name ($what) still runs ${EXIT_LIMIT_SECONDS} s after SIGTERM"
        return
    fi
    elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
    wait "$pid"
    rc=$?
    unset "APP_PID[$name]"
    if [ "$rc" -ne 0 ]; then
        fail "$name ($what) exited with code $rc after SIGTERM, not 0"
        return
    fi
    if [ ! -f "$settings" ] || [ ! "$settings" -nt "$marker" ]; then
        fail "$name ($what) did not write its settings file after the SIGTERM"
        return
    fi
    problem=$(saved_state_problem "$name")
    if [ -n "$problem" ]; then
        while IFS= read -r line; do fail "$line ($what)"; done <<< "$problem"
        return
    fi
    if grep -q "quitting did not finish in time" "$SCRATCH/app-$name.log"; then
        say "$name ($what) exited with code 0 after ${elapsed} ms through its quit watchdog (closing the JACK client hung); state saved"
    else
        say "$name ($what) exited with code 0 after ${elapsed} ms; state saved"
    fi
}

#==== paused, then SIGTERM ====
# The server runs real-time, as jackd does by default: that is where a paused client leaves it stuck.
start_jack_server
start_app paused
wait_joined paused || give_up "paused did not join $GROUP within ${JOIN_WAIT_SECONDS} s"
kill -STOP "${APP_PID[paused]}"
sleep 0.2
[ "$(awk '{ print $3 }' "/proc/${APP_PID[paused]}/stat" 2> /dev/null)" = "T" ] || fail "paused was not stopped by SIGSTOP"
sleep 1.8
kill -CONT "${APP_PID[paused]}"
check_quit paused "paused for 2 s"
stop_jack_server TERM

#==== the JACK server killed or stopped under a member ====
for how in KILL TERM; do
    name="server-${how,,}"
    start_jack_server
    start_app "$name"
    if ! wait_joined "$name"; then
        fail "$name did not join $GROUP within ${JOIN_WAIT_SECONDS} s"
        continue
    fi
    wait_app_ports "$name" 10 || fail "$name's JACK ports were not listed"
    stop_jack_server "$how"
    noticed=0
    for (( i = 0; i < 50; i++ )); do
        running "${APP_PID[$name]}" || break
        if grep -q "runs without audio" "$SCRATCH/app-$name.log"; then noticed=1; break; fi
        sleep 0.1
    done
    sleep 1
    if ! running "${APP_PID[$name]}"; then
        wait "${APP_PID[$name]}"
        fail "$name died (exit code $?) when its JACK server got SIGKILL/SIGTERM ($how)"
        unset "APP_PID[$name]"
        continue
    fi
    if [ "$noticed" -eq 1 ]; then
        say "$name runs on without audio after its JACK server's SIG$how"
    else
        fail "$name did not report that it runs without audio after the JACK server's SIG$how"
    fi
    check_quit "$name" "JACK server ended by SIG$how"
done
[ "$JACK_CLEAN" -eq 1 ] || reclaim_jack_server

#==== the JACK server and the application stopped together ====
signal_deaths=0
exits=()
for (( round = 0; round < ROUNDS; round++ )); do
    name="together-$round"
    # A short client time-out bounds how long the server keeps a closing client waiting.
    start_jack_server -t 200
    start_app "$name"
    if ! wait_app_ports "$name" "$PORTS_WAIT_SECONDS"; then
        fail "$name's JACK ports were not listed within $PORTS_WAIT_SECONDS s"
        stop_process "${APP_PID[$name]}"
        unset "APP_PID[$name]"
        stop_jack_server TERM
        continue
    fi
    pid=${APP_PID[$name]}
    # The application acts on SIGTERM within 100 ms and closes its device some milliseconds
    # later, so the server's SIGTERM follows the application's by 0 to 149 ms, spread over the
    # rounds, to land at every step of the application's quit; every fifth round the server goes
    # first.
    if (( round % 5 == 4 )); then
        kill -TERM "$JACK_PID" 2> /dev/null; kill -TERM "$pid" 2> /dev/null
    else
        gap_ms=$(( round * 37 % 150 ))
        kill -TERM "$pid" 2> /dev/null
        sleep "$(printf '0.%03d' "$gap_ms")"
        kill -TERM "$JACK_PID" 2> /dev/null
    fi
    if wait_gone "$pid" "$EXIT_LIMIT_SECONDS"; then
        wait "$pid"
        rc=$?
        exits+=("$rc")
        if (( rc > 128 )); then
            signal_deaths=$(( signal_deaths + 1 ))
            fail "$name died of signal $(( rc - 128 )) when it and its JACK server got SIGTERM together"
        fi
    else
        fail "$name still runs ${EXIT_LIMIT_SECONDS} s after it and its JACK server got SIGTERM"
        record_stacks
        stop_process "$pid"
    fi
    unset "APP_PID[$name]"
    stop_jack_server TERM
    [ "$JACK_CLEAN" -eq 1 ] || reclaim_jack_server
    if compgen -G "$(app_home "$name")/core*" > /dev/null; then
        fail "$name left a core file"
    fi
done
say "together: $ROUNDS rounds, exit codes: $(printf '%s\n' "${exits[@]}" | sort -n | uniq -c | awk '{ printf "%s x%s ", $2, $1 }')(${signal_deaths} signal deaths)"

if [ "$FAILED" -eq 0 ]; then
    say "all checks passed"
fi
exit "$FAILED"
