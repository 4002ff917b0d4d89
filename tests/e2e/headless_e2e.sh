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
# settings file with its device state ("audioSetup") and the group password nowhere in clear.
#
# Needs no display and no sound card; everything talks over 127.0.0.1. Exit code 0 when every
# check passes, 77 when jackd is missing (the test is skipped), 2 for a bad command line, 1 for
# any failure (the logs are printed then). Every process it starts is ended on exit, and the
# scratch folder is removed.

# shellcheck disable=SC2317  # the clean-up functions run from traps

set -u

readonly GROUP="e2e"
readonly MEMBER_WAIT_SECONDS=60   # carol's limit for seeing both members confirmed
readonly START_WAIT_SECONDS=10    # JACK server and connection server start-up
readonly APP_START_WAIT_SECONDS=30  # the first application's start, up to its group join
readonly EXIT_WAIT_SECONDS=20     # an application's exit after SIGTERM

say() { printf 'headless_e2e: %s\n' "$*"; }

if [ $# -ne 3 ]; then
    echo "usage: headless_e2e.sh E2E_SERVER E2E_MEMBER QUORVANE" >&2
    exit 2
fi
SERVER_BIN=$1
MEMBER_BIN=$2
APP_BIN=$3
for program in "$SERVER_BIN" "$MEMBER_BIN" "$APP_BIN"; do
    if [ ! -x "$program" ]; then
        echo "headless_e2e: not an executable program: $program" >&2
        exit 2
    fi
done

if ! command -v jackd > /dev/null 2>&1; then
    say "SKIPPED: jackd is not installed (Debian package jackd2; scripts/install-deps installs it)"
    exit 77
fi

# JACK names a client's socket after the client and the user only (/dev/shm/jack_NAME_UID_N), not
# after its server, so clients of one name that open at the same moment on two servers of one
# user break each other's start, and every run here opens clients named "Quorvane" and
# "JuceJackDummy". Runs of this test therefore take turns through a lock (fd 8, closed in every
# child); the private server name keeps them, and anyone's JACK server, apart otherwise.
readonly LOCK_WAIT_SECONDS=120
LOCK_FILE="/tmp/quorvane-e2e-jack-$(id -u).lock"
if ! exec 8>> "$LOCK_FILE"; then
    say "FAIL: cannot open the lock file $LOCK_FILE"
    exit 1
fi
if ! flock -w "$LOCK_WAIT_SECONDS" 8; then
    say "FAIL: another run of this test held $LOCK_FILE for more than ${LOCK_WAIT_SECONDS} s"
    exit 1
fi

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-e2e.XXXXXX") || { say "cannot make a scratch folder"; exit 1; }
chmod 700 "$SCRATCH"

JACK_PID=""
SERVER_PID=""
MEMBER_PID=""
declare -A APP_PID=()
FAILED=0
FAILURES=()

fail() {
    FAILED=1
    FAILURES+=("$*")
    say "FAIL: $*"
}

print_logs() {
    local log
    for log in "$SCRATCH"/*.log; do
        [ -f "$log" ] || continue
        echo "----- $(basename "$log") -----"
        tail -n 400 "$log"
    done
    echo "----- end of logs -----"
}

# True while process $1 runs (a process that has ended but was not waited for yet does not count).
running() {
    local state
    [ -n "$1" ] || return 1
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2> /dev/null) || return 1
    [ -n "$state" ] && [ "$state" != "Z" ] && [ "$state" != "X" ]
}

# Waits at most $2 seconds for process $1 to end; true when it did.
wait_gone() {
    local pid=$1 ticks=$(( $2 * 10 ))
    while running "$pid"; do
        (( ticks-- > 0 )) || return 1
        sleep 0.1
    done
    return 0
}

# Ends process $1 (SIGTERM, SIGKILL after 5 s) if it still runs; says how it ended when $2 names it.
stop_process() {
    local pid=$1 name=${2:-} how="SIGTERM" rc
    running "$pid" || return 0
    kill -TERM "$pid" 2> /dev/null
    if ! wait_gone "$pid" 5; then
        kill -KILL "$pid" 2> /dev/null
        how="SIGKILL (SIGTERM was not enough within 5 s)"
    fi
    wait "$pid" 2> /dev/null
    rc=$?
    [ -z "$name" ] || say "$name still ran at clean-up; ended by $how, exit code $rc"
}

# Writes the threads' stacks of every application that still runs into its stack log, when gdb
# is there: a run that failed because an application hangs then shows where.
record_stacks() {
    local name
    command -v gdb > /dev/null 2>&1 || return 0
    for name in "${!APP_PID[@]}"; do
        running "${APP_PID[$name]}" || continue
        timeout 30 gdb -p "${APP_PID[$name]}" -batch -ex "thread apply all bt" \
            < /dev/null > "$SCRATCH/app-$name-stacks.log" 2>&1
    done
}

cleanup() {
    local name
    trap - EXIT INT TERM
    [ "$FAILED" -eq 0 ] || record_stacks
    for name in "${!APP_PID[@]}"; do stop_process "${APP_PID[$name]}" "$name"; done
    stop_process "$MEMBER_PID"
    exec 9>&-   # the connection server ends when its standard input closes
    [ -n "$SERVER_PID" ] && { wait_gone "$SERVER_PID" 5 || stop_process "$SERVER_PID"; }
    stop_process "$JACK_PID"
    if [ "$FAILED" -ne 0 ]; then
        print_logs
        say "${#FAILURES[@]} check(s) failed:"
        printf '  %s\n' "${FAILURES[@]}"
    fi
    rm -rf "$SCRATCH"
    exit "$FAILED"
}
trap cleanup EXIT
trap 'fail "interrupted"; exit 1' INT TERM

# Stops the run after a failure that leaves nothing else worth checking.
give_up() {
    fail "$*"
    exit 1
}

# The long-running children get SIGTERM when this script dies without its clean-up (killed by
# a test runner's time limit), so that no JACK server or application outlives the run.
ORPHAN_GUARD=()
if setpriv --pdeathsig TERM true > /dev/null 2>&1; then
    ORPHAN_GUARD=(setpriv --pdeathsig TERM)
fi

# Environment shared by every JACK client of this run: the private server, never started on demand.
export JACK_DEFAULT_SERVER="quorvane-e2e-$$-$RANDOM"
export JACK_NO_START_SERVER=1
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY

#==== JACK ====
mkdir -p "$SCRATCH/jack-home"
HOME="$SCRATCH/jack-home" "${ORPHAN_GUARD[@]}" jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 \
    < /dev/null > "$SCRATCH/jackd.log" 2>&1 8>&- &
JACK_PID=$!
jack_ready=0
for (( i = 0; i < START_WAIT_SECONDS * 10; i++ )); do
    running "$JACK_PID" || break
    if jack_lsp > /dev/null 2>&1; then jack_ready=1; break; fi
    sleep 0.1
done
[ "$jack_ready" -eq 1 ] || give_up "the dummy JACK server \"$JACK_DEFAULT_SERVER\" did not start within ${START_WAIT_SECONDS} s"
say "JACK server \"$JACK_DEFAULT_SERVER\" runs (dummy, 48000 Hz, 128 frames)"

#==== connection server ====
# Its standard input is a pipe that only this script holds (fd 9, closed in every other child).
exec 9> >(exec "$SERVER_BIN" > "$SCRATCH/server.log" 2>&1 8>&-)
SERVER_PID=$!
PORT=""
for (( i = 0; i < START_WAIT_SECONDS * 10; i++ )); do
    PORT=$(awk '$1 == "PORT" { print $2; exit }' "$SCRATCH/server.log" 2> /dev/null)
    [ -n "$PORT" ] && break
    running "$SERVER_PID" || break
    sleep 0.1
done
[[ "$PORT" =~ ^[0-9]+$ ]] || give_up "the connection server reported no port within ${START_WAIT_SECONDS} s"
say "connection server on 127.0.0.1:$PORT"

#==== two headless applications ====
# A fresh group password for each run; it must never reach a file in clear.
PASSWORD="e2e-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

start_app() {
    local name=$1 home="$SCRATCH/home-$1"
    mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
    chmod 700 "$home/run"
    # No session bus (the keyring is never touched) and no display.
    "${ORPHAN_GUARD[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$SCRATCH/no-session-bus" \
        "$APP_BIN" --headless -g "$GROUP" -n "$name" -c "127.0.0.1:$PORT" -p "$PASSWORD" \
        < /dev/null > "$SCRATCH/app-$name.log" 2>&1 8>&- 9>&- &
    APP_PID[$name]=$!
    say "started $name (pid ${APP_PID[$name]})"
}

# Both applications start at the same moment, as two users' launches may: each opens its audio
# devices only while it holds the application's start lock, because JACK clients set up at the
# same moment by two processes can hang inside libjack. With QUORVANE_E2E_STAGGER=1 the second
# one starts only once the first has joined the group.
start_app alice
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
start_app bob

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
jack_lsp > "$SCRATCH/jack-ports.log" 2>&1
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
    home="$SCRATCH/home-$name"
    settings="$home/.config/Quorvane/Quorvane.settings"
    if [ ! -f "$settings" ]; then
        fail "$name left no settings file at .config/Quorvane/Quorvane.settings"
    elif ! grep -q '<PROPERTIES' "$settings"; then
        fail "$name's settings file is not an XML properties file"
    elif ! grep -q '<VALUE name="audioSetup"' "$settings"; then
        fail "$name's settings file holds no \"audioSetup\" value"
    else
        # The options that saving the device state writes beside it.
        for key in shouldOverrideSampleRate shouldCheckForNewVersion allowBluetoothInput recentSetupFiles \
                   lastRecentsSetupFolder; do
            grep -q "<VALUE name=\"$key\"" "$settings" || fail "$name's settings file holds no \"$key\" value"
        done
        say "$name saved its device state: $(grep -o '<VALUE name="audioSetup".*' "$settings" | head -c 300)"
        if grep -q '<DEVICESETUP' "$settings" && ! grep -q 'deviceType="JACK"' "$settings"; then
            fail "$name's saved device state names no JACK device"
        fi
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
