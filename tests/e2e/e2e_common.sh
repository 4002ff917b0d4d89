# Shared parts of the end-to-end scripts beside this file (headless_e2e.sh, quit_e2e.sh,
# damaged_files_e2e.sh), sourced by bash. A script sets E2E_NAME, sources this file, checks its
# arguments (e2e_check_programs), then calls e2e_begin, which skips the run (exit 77) without jackd, takes the JACK test lock, makes the
# scratch folder and sets the traps; on exit every process started here is ended, JACK's server
# table is left clean, the logs are printed after a failure and the scratch folder goes. The exit
# code is 0 when every check passed, 1 otherwise.

# shellcheck shell=bash
# shellcheck disable=SC2317  # the clean-up functions run from traps

# shellcheck source=../support/saved_device_state.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/saved_device_state.sh"
# jackd with a metadata database of its own (see the script).
JACKD="$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/jackd-own-metadata.sh"

GROUP=${GROUP:-e2e}
START_WAIT_SECONDS=${START_WAIT_SECONDS:-10}   # JACK server and connection server start-up

SCRATCH=""
JACK_PID=""
JACK_CLEAN=1        # 0 once a JACK server of this run ended other than by a clean exit
SERVER_PID=""
PORT=""
declare -A APP_PID=()
FAILED=0
FAILURES=()
ORPHAN_GUARD=()

say() { printf '%s: %s\n' "$E2E_NAME" "$*"; }

#==== the command line ====
# Checks a script's command line: $1 is its usage line ("usage: NAME.sh PROGRAM ..."), the rest
# its arguments, which must be one executable program for each name after the script's; otherwise
# says what is wrong on standard error and exits with 2 (a bad command line).
e2e_check_programs() {
    local usage=$1 program names
    shift
    read -r -a names <<< "${usage#usage: }"
    if [ $# -ne $(( ${#names[@]} - 1 )) ]; then
        echo "$usage" >&2
        exit 2
    fi
    for program in "$@"; do
        if [ ! -x "$program" ]; then
            echo "$E2E_NAME: not an executable program: $program" >&2
            exit 2
        fi
    done
}

# Sets SLOWDOWN (read-only) from QUORVANE_TEST_SLOWDOWN, a sanitizer build's slowdown that ctest
# sets (1 without it); exits with 2 when that is not a number from 1 to 99.
e2e_read_slowdown() {
    SLOWDOWN=${QUORVANE_TEST_SLOWDOWN:-1}
    if ! [[ "$SLOWDOWN" =~ ^[1-9][0-9]?$ ]]; then
        echo "$E2E_NAME: QUORVANE_TEST_SLOWDOWN is not a number from 1 to 99: $SLOWDOWN" >&2
        exit 2
    fi
    readonly SLOWDOWN
}

fail() {
    FAILED=1
    FAILURES+=("$*")
    say "FAIL: $*"
}

# Stops the run after a failure that leaves nothing else worth checking.
give_up() {
    fail "$*"
    exit 1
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

# Waits at most $2 seconds (a decimal is fine) for process $1 to end; true when it did.
wait_gone() {
    local pid=$1 ticks
    ticks=$(awk -v s="$2" 'BEGIN { printf "%d", s * 10 }')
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

e2e_cleanup() {
    local name
    trap - EXIT INT TERM
    [ "$FAILED" -eq 0 ] || record_stacks
    for name in "${!APP_PID[@]}"; do stop_process "${APP_PID[$name]}" "$name"; done
    if declare -F e2e_cleanup_extra > /dev/null; then e2e_cleanup_extra; fi
    exec 9>&-   # the connection server ends when its standard input closes
    [ -n "$SERVER_PID" ] && { wait_gone "$SERVER_PID" 5 || stop_process "$SERVER_PID"; }
    stop_jack_server TERM
    [ "$JACK_CLEAN" -eq 1 ] || reclaim_jack_server
    rm -f /dev/shm/jack_sem.*_"${JACK_DEFAULT_SERVER}"_* 2> /dev/null
    if [ "$FAILED" -ne 0 ]; then
        print_logs
        say "${#FAILURES[@]} check(s) failed:"
        printf '  %s\n' "${FAILURES[@]}"
    fi
    rm -rf "$SCRATCH"
    exit "$FAILED"
}

# Skips without jackd, takes the lock, makes the scratch folder, sets the traps and the
# environment every JACK client of the run shares.
e2e_begin() {
    if ! command -v jackd > /dev/null 2>&1; then
        say "SKIPPED: jackd is not installed (Debian package jackd2; scripts/install-deps installs it)"
        exit 77
    fi

    # JACK names a client's socket after the client and the user only (/dev/shm/jack_NAME_UID_N),
    # not after its server, so clients of one name that open at the same moment on two servers of
    # one user break each other's start, and every run here opens clients named "Quorvane" and
    # "JuceJackDummy". Runs of these tests therefore take turns through a lock (fd 8, closed in
    # every child); the private server name keeps them, and anyone's JACK server, apart otherwise.
    local lock_wait_seconds=120 lock_file
    lock_file="/tmp/quorvane-e2e-jack-$(id -u).lock"
    if ! exec 8>> "$lock_file"; then
        say "FAIL: cannot open the lock file $lock_file"
        exit 1
    fi
    if ! flock -w "$lock_wait_seconds" 8; then
        say "FAIL: another run of these tests held $lock_file for more than ${lock_wait_seconds} s"
        exit 1
    fi

    SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-$E2E_NAME.XXXXXX") || { say "cannot make a scratch folder"; exit 1; }
    chmod 700 "$SCRATCH"

    trap e2e_cleanup EXIT
    trap 'fail "interrupted"; exit 1' INT TERM

    # The long-running children get SIGTERM when this script dies without its clean-up (killed
    # by a test runner's time limit), so that no JACK server or application outlives the run.
    if setpriv --pdeathsig TERM true > /dev/null 2>&1; then
        ORPHAN_GUARD=(setpriv --pdeathsig TERM)
    fi

    # The private server, never started on demand; no display.
    export JACK_DEFAULT_SERVER="quorvane-$E2E_NAME-$$-$RANDOM"
    export JACK_NO_START_SERVER=1
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
}

#==== JACK ====
# jack_lsp, ended after 3 s: it can hang in libjack's client close when another client of the
# user opens at the same moment.
list_jack_ports() { timeout -k 1 3 jack_lsp; }

# Starts the dummy JACK server under the run's private name (48000 Hz, 128 frames); extra jackd
# options (before the driver) may be given. Gives up when it does not answer in time.
start_jack_server() {
    local ready=0 i
    mkdir -p "$SCRATCH/jack-home"
    HOME="$SCRATCH/jack-home" "${ORPHAN_GUARD[@]}" "$JACKD" "$@" --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 \
        < /dev/null >> "$SCRATCH/jackd.log" 2>&1 8>&- 9>&- &
    JACK_PID=$!
    for (( i = 0; i < START_WAIT_SECONDS * 10; i++ )); do
        running "$JACK_PID" || break
        if list_jack_ports > /dev/null 2>&1; then ready=1; break; fi
        sleep 0.1
    done
    [ "$ready" -eq 1 ] || give_up "the dummy JACK server \"$JACK_DEFAULT_SERVER\" did not start within ${START_WAIT_SECONDS} s"
}

# Sends signal $1 (TERM, KILL) to the JACK server and waits for it (SIGKILL after 5 s).
stop_jack_server() {
    local rc
    [ -n "$JACK_PID" ] || return 0
    kill "-$1" "$JACK_PID" 2> /dev/null
    if ! wait_gone "$JACK_PID" 5; then
        kill -KILL "$JACK_PID" 2> /dev/null
    fi
    wait "$JACK_PID" 2> /dev/null
    rc=$?
    [ "$rc" -eq 0 ] || JACK_CLEAN=0
    JACK_PID=""
}

# JACK keeps a system-wide table of eight running servers; a server that did not end cleanly
# (SIGKILL) leaves its entry behind, which only a server of the same name takes back. So the run
# starts its server once more and ends it with SIGTERM.
reclaim_jack_server() {
    local i
    "$JACKD" --name "$JACK_DEFAULT_SERVER" -d dummy < /dev/null > /dev/null 2>&1 8>&- 9>&- &
    local pid=$!
    for (( i = 0; i < 50; i++ )); do
        running "$pid" || break
        list_jack_ports > /dev/null 2>&1 && break
        sleep 0.1
    done
    kill -TERM "$pid" 2> /dev/null
    wait_gone "$pid" 5 || kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    JACK_CLEAN=1
}

#==== connection server ====
# Starts e2e_server ($1) on a loopback port; its standard input is a pipe that only this script
# holds (fd 9, closed in every other child). Sets PORT.
start_connection_server() {
    local i
    exec 9> >(exec "$1" > "$SCRATCH/server.log" 2>&1 8>&-)
    SERVER_PID=$!
    for (( i = 0; i < START_WAIT_SECONDS * 10; i++ )); do
        PORT=$(awk '$1 == "PORT" { print $2; exit }' "$SCRATCH/server.log" 2> /dev/null)
        [ -n "$PORT" ] && break
        running "$SERVER_PID" || break
        sleep 0.1
    done
    [[ "$PORT" =~ ^[0-9]+$ ]] || give_up "the connection server reported no port within ${START_WAIT_SECONDS} s"
}

#==== headless applications ====
# The home folder of application $1.
app_home() { printf '%s/home-%s' "$SCRATCH" "$1"; }

# Its settings file.
app_settings() { printf '%s/.config/Quorvane/Quorvane.settings' "$(app_home "$1")"; }

# Starts `QUORVANE --headless` ($APP_BIN) as user $1 of group $GROUP on the connection server,
# with a fresh home folder of its own (also its working folder, where a core file would land),
# into which a script's e2e_prepare_home (when it defines one) may put files first, called with
# the name and the home folder; further arguments go to the application. Sets APP_PID[$1].
start_app() {
    local name=$1 home program
    shift
    home=$(app_home "$name")
    program=$(readlink -f "$APP_BIN")
    rm -rf "$home"
    mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
    chmod 700 "$home/run"
    if declare -F e2e_prepare_home > /dev/null; then e2e_prepare_home "$name" "$home"; fi
    # No session bus (the keyring is never touched) and no display.
    (
        cd "$home" || exit 1
        exec "${ORPHAN_GUARD[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
            XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
            DBUS_SESSION_BUS_ADDRESS="unix:path=$SCRATCH/no-session-bus" \
            "$program" --headless -g "$GROUP" -n "$name" -c "127.0.0.1:$PORT" "$@"
    ) < /dev/null >> "$SCRATCH/app-$name.log" 2>&1 8>&- 9>&- &
    APP_PID[$name]=$!
}

# Waits at most $2 seconds for application $1's JACK client to list its ports; true when it did.
wait_app_ports() {
    local name=$1 ends=$(( SECONDS + $2 ))
    until list_jack_ports 2> /dev/null | grep -q '^Quorvane'; do
        running "${APP_PID[$name]}" || return 1
        (( SECONDS < ends )) || return 1
        sleep 0.3
    done
}

# Prints what is wrong with the state application $1 saved: its settings file, its engine state
# (the engine's XML form, naming the user), and its device state naming the JACK device.
saved_state_problem() {
    local name=$1 settings
    settings=$(app_settings "$name")
    if [ ! -f "$settings" ]; then
        echo "$name left no settings file at .config/Quorvane/Quorvane.settings"
    elif ! grep -q '<PROPERTIES' "$settings"; then
        echo "$name's settings file is not an XML properties file"
    else
        if ! grep -q '<VALUE name="filterStateXML">' "$settings" || ! grep -q "lastUsername=\"$name\"" "$settings"; then
            echo "$name's settings file holds no engine state of this run (\"filterStateXML\" with lastUsername=\"$name\")"
        fi
        jack_device_state_problem "$settings" | sed "s/^/$name: /"
    fi
}
