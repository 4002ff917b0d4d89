#!/bin/sh
# The built application as a user starts it: on an X server (with-xvfb.sh provides one and a
# fresh home folder) and a JACK server of its own (the dummy backend, 48000 Hz, 128 frames, on
# a private server name so that no user's JACK server is touched). Checks that the application
# opens a window titled "Quorvane" at 800 x 600, that its main window's built-in connection
# server accepts a TCP connection, that its JACK client's ports are listed, that a screenshot of
# the window is not one uniform colour, and that SIGINT ends it cleanly with its settings saved,
# among them the first start's defaults flag and a device state that names the JACK device it
# ran on.
#
# Usage: standalone_window_check.sh path/to/Quorvane
# QUORVANE_KEEP_SCREENSHOT=file.png keeps the screenshot.
set -eu

app=$1
# shellcheck source=../support/saved_device_state.sh
. "$(dirname "$0")/../support/saved_device_state.sh"
# shellcheck source=../support/host_run.sh
. "$(dirname "$0")/../support/host_run.sh"
host_run_begin window jackd jack_lsp xwininfo import convert
host_start_jack

$guard "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!

# The window, by its title.
window=""
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 300 ] && fail "no window titled \"Quorvane\" within 30 s"
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited before it showed its window"
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Quorvane"/ { print $1; exit }')
    [ -n "$window" ] || sleep 0.1
done
echo "window $window is titled \"Quorvane\""

# At the first start (a fresh home folder) the main window opens at 800 x 600 (the X window
# appears before the framework gives it its size, and may be made again meanwhile: it is looked
# up by its title each time).
size=""
tries=0
while [ "$size" != "800x600" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 300 ] && fail "the first window is $size, not 800x600"
    [ "$tries" -gt 1 ] && sleep 0.1
    size=$(xwininfo -root -tree 2>/dev/null | awk '/"Quorvane"/ { print $(NF - 1); exit }' | cut -d+ -f1)
done
echo "the first window is 800 x 600"

# The built-in connection server of the main window: a listening TCP socket of the application
# (on the port the system chose, not 10999), which accepts a connection.
listening_ports() {
    inodes=$(for fd in /proc/"$app_pid"/fd/*; do readlink "$fd" 2>/dev/null; done \
        | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p' | tr '\n' ' ')
    cat /proc/"$app_pid"/net/tcp /proc/"$app_pid"/net/tcp6 2>/dev/null \
        | awk -v inodes=" $inodes" '$4 == "0A" && index(inodes, " " $10 " ") { split($2, a, ":"); print a[length(a)] }' \
        | while read -r hex; do printf '%d\n' "0x$hex"; done | sort -u
}
server_port=""
tries=0
while [ -z "$server_port" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the application has no listening TCP socket within 10 s"
    server_port=$(listening_ports | head -n 1)
    [ -n "$server_port" ] || sleep 0.1
done
[ "$server_port" -ne 10999 ] || fail "the built-in server took port 10999 despite QUORVANE_TEST_SERVER_PORT=0"
/usr/bin/python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 3).close()' "$server_port" \
    || fail "the built-in server on port $server_port accepts no TCP connection"
echo "the built-in server listens on port $server_port and accepts a TCP connection"

# The application's JACK client: its ports appear beside the server's own.
tries=0
until list_jack_ports 2>/dev/null | grep -v '^system:' | grep -q .; do
    tries=$((tries + 1))
    [ "$tries" -gt 150 ] && { list_jack_ports >&2 || true; fail "the application's JACK ports were not listed within 15 s"; }
    sleep 0.1
done
echo "JACK ports:"; list_jack_ports | sed 's/^/  /'

# Look at the window until it has painted (its first paint makes the interface's face from the
# embedded font, which takes a while in a sanitizer build), for at most 20 s. The framework can
# replace a window it has just shown (a new native window for the same title), so the window is
# found again by its title for each look.
sleep 1
shot=0
colours=0
for attempt in $(seq 1 40); do
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Quorvane"/ { print $1; exit }')
    if [ -n "$window" ] && timeout -k 1 20 import -window "$window" "png:$scratch/window.png" 2>"$scratch/import.log"; then
        shot=1
        colours=$(timeout -k 1 20 convert "$scratch/window.png" -format %k info:) || fail "could not count the screenshot's colours"
        [ "$colours" -gt 1 ] && break
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "the application exited before its window could be taken"
    sleep 0.5
done
[ "$shot" -eq 1 ] || fail "could not take a screenshot of the window: $(cat "$scratch/import.log" 2>/dev/null)"
echo "the screenshot has $colours colours"
[ -n "${QUORVANE_KEEP_SCREENSHOT:-}" ] && cp "$scratch/window.png" "$QUORVANE_KEEP_SCREENSHOT"
[ "$colours" -gt 1 ] || fail "the window's screenshot is one uniform colour"

echo "sending SIGINT"
host_quit_with_sigint 20

settings="$HOME/.config/Quorvane/Quorvane.settings"
[ -f "$settings" ] || fail "no settings file at $settings"
for key in audioSetup filterStateXML windowX windowW qvnDefaults178; do
    grep -q "name=\"$key\"" "$settings" || fail "the settings file has no \"$key\""
done
# The device it ran on, so that the next start opens it again: JACK, the dummy server's "system".
problem=$(jack_device_state_problem "$settings")
[ -z "$problem" ] || fail "$problem"
echo "quit cleanly on SIGINT; settings saved to $settings with the device state $(saved_device_state "$settings" | tr -s ' \n' ' ')"
