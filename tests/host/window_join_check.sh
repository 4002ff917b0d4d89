#!/bin/sh
# The built application with a window, started as a user starts it to join a group: on an X
# server (with-xvfb.sh provides one and a fresh home folder) and a dummy JACK server of its own,
# with `-g band -n ann -c 127.0.0.1:PORT` naming a connection server (e2e_server on a port the
# system chose; the window's built-in server stays off 10999). e2e_member joins "band" as
# "carol" and must see ann join and confirm her UDP path; then SIGINT ends the application
# cleanly.
#
# Usage: window_join_check.sh path/to/Quorvane path/to/e2e_server path/to/e2e_member
set -eu

app=$1
server_bin=$2
member_bin=$3
# shellcheck source=../support/host_run.sh
. "$(dirname "$0")/../support/host_run.sh"
host_run_begin window-join jackd jack_lsp
host_start_jack

server_pid=""
member_pid=""
stop_helpers() {
    [ -n "$member_pid" ] && kill "$member_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
    host_run_cleanup
}
trap stop_helpers EXIT

# The connection server reports its port as "PORT n" on its first line. It also ends when its
# standard input closes: this script holds the pipe's only writing end (fd 7, closed for every
# other program), so the server goes with the script even when the script is killed.
mkfifo "$scratch/server.in"
$guard "$server_bin" <"$scratch/server.in" >"$scratch/server.log" 2>&1 &
server_pid=$!
exec 7>"$scratch/server.in"
port=""
tries=0
while [ -z "$port" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the connection server reported no port within 10 s: $(cat "$scratch/server.log")"
    port=$(awk '$1 == "PORT" { print $2; exit }' "$scratch/server.log" 2>/dev/null)
    [ -n "$port" ] || sleep 0.1
done
echo "connection server on 127.0.0.1:$port"

$guard "$app" -g band -n ann -c "127.0.0.1:$port" >"$scratch/app.log" 2>&1 7>&- &
app_pid=$!

$guard "$member_bin" --port "$port" --user carol --group band --timeout 60 ann \
    </dev/null >"$scratch/member.log" 2>&1 7>&- &
member_pid=$!
while kill -0 "$member_pid" 2>/dev/null; do
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited before carol saw ann join"
    sleep 0.2
done
status=0
wait "$member_pid" || status=$?
member_pid=""
sed 's/^/  carol: /' "$scratch/member.log"
[ "$status" -eq 0 ] || fail "carol did not see ann join \"band\" and confirm her UDP path (e2e_member exit code $status)"
grep -qx "group join band ann" "$scratch/server.log" || fail "the server did not see ann join \"band\""
echo "ann joined \"band\" from the window and confirmed her UDP path to carol"

host_quit_with_sigint 20
