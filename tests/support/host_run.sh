# What the host checks of the built program share, sourced by them (POSIX sh): a scratch folder
# and the clean-up of the program and its private JACK server when the script ends, fail(),
# the tools the script needs, and the private dummy JACK server (48000 Hz, 128 frames, under a
# server name of its own so that no user's JACK server is touched), with the built-in
# connection server on a port the system chooses.
#
# Use: host_run_begin NAME TOOL...; host_start_jack. Then $scratch, $guard (the program and
# the JACK server end with the script even when it is killed), $app_pid (set it to the
# program's process; the clean-up kills it) and $jack_pid are set.

host_run_begin() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-$1.XXXXXX")
    jack_pid=""
    app_pid=""
    trap host_run_cleanup EXIT
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
    done
    guard=""
    if setpriv --pdeathsig TERM true >/dev/null 2>&1; then
        guard="setpriv --pdeathsig TERM"
    fi
}

host_run_cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && wait "$jack_pid" 2>/dev/null || true
    rm -rf "$scratch"
}

fail() {
    echo "FAILED: $*" >&2
    echo "--- application log" >&2; cat "$scratch/app.log" >&2 || true
    echo "--- jackd log" >&2; cat "$scratch/jackd.log" >&2 || true
    exit 1
}

# jack_lsp, ended after 3 s: it can hang in libjack's client close when another client of the
# user opens at the same moment.
list_jack_ports() { timeout -k 1 3 jack_lsp; }

host_start_jack() {
    JACK_DEFAULT_SERVER="quorvane-host-$$"
    JACK_NO_START_SERVER=1
    JACK_NO_AUDIO_RESERVATION=1
    # The window's built-in connection server on a port the system chooses, never 10999.
    QUORVANE_TEST_SERVER_PORT=0
    export JACK_DEFAULT_SERVER JACK_NO_START_SERVER JACK_NO_AUDIO_RESERVATION QUORVANE_TEST_SERVER_PORT
    # jackd with a metadata database of its own (see the script).
    $guard "$(dirname "$0")/../support/jackd-own-metadata.sh" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$scratch/jackd.log" 2>&1 &
    jack_pid=$!
    tries=0
    until list_jack_ports >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -gt 100 ] && fail "the JACK server did not start within 10 s"
        kill -0 "$jack_pid" 2>/dev/null || fail "jackd exited"
        sleep 0.1
    done
}

# Sends SIGINT to the program and waits at most $1 seconds for it to end; it must exit with 0.
host_quit_with_sigint() {
    kill -INT "$app_pid"
    tries=0
    while kill -0 "$app_pid" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -gt $(($1 * 10)) ] && fail "the application did not quit within $1 s of SIGINT"
        sleep 0.1
    done
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the application exited with status $status after SIGINT"
}
