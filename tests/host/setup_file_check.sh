#!/bin/sh
# A setup file given on the command line as a user gives it: the application, on an X server
# (with-xvfb.sh provides one and a fresh home folder) and a dummy JACK server of its own, runs
# once to write its settings; a setup file is made from the engine state it saved, with the
# first input row renamed; the application started with "-l" on that file loads it into its
# window, and the state it saves at SIGINT carries the row's new name.
#
# Usage: setup_file_check.sh path/to/Quorvane
set -eu

app=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-setup.XXXXXX")
jack_pid=""
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && wait "$jack_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    echo "--- application log" >&2; cat "$scratch/app.log" >&2 || true
    exit 1
}

for tool in jackd jack_lsp xwininfo python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
done

JACK_DEFAULT_SERVER="quorvane-setup-$$"
JACK_NO_START_SERVER=1
JACK_NO_AUDIO_RESERVATION=1
QUORVANE_TEST_SERVER_PORT=0
export JACK_DEFAULT_SERVER JACK_NO_START_SERVER JACK_NO_AUDIO_RESERVATION QUORVANE_TEST_SERVER_PORT

guard=""
if setpriv --pdeathsig TERM true >/dev/null 2>&1; then
    guard="setpriv --pdeathsig TERM"
fi

$guard jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$scratch/jackd.log" 2>&1 &
jack_pid=$!
tries=0
until timeout -k 1 3 jack_lsp >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the JACK server did not start within 10 s"
    sleep 0.1
done

settings="$HOME/.config/Quorvane/Quorvane.settings"

# Starts the application with the arguments given, waits for its window, then quits it with
# SIGINT and waits for a clean exit.
run_once() {
    $guard "$app" "$@" >"$scratch/app.log" 2>&1 &
    app_pid=$!
    tries=0
    until xwininfo -root -tree 2>/dev/null | grep -q '"Quorvane"'; do
        tries=$((tries + 1))
        [ "$tries" -gt 600 ] && fail "no window titled \"Quorvane\" within 60 s"
        kill -0 "$app_pid" 2>/dev/null || fail "the application exited before it showed its window"
        sleep 0.1
    done
    sleep 4   # the start-up work (the setup file among it) runs once the window shows
    kill -INT "$app_pid"
    tries=0
    while kill -0 "$app_pid" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -gt 600 ] && fail "the application did not quit within 60 s of SIGINT"
        sleep 0.1
    done
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the application exited with status $status after SIGINT"
    [ -f "$settings" ] || fail "no settings file at $settings"
}

run_once

# The setup file: the saved engine state with its first input row named "Setup E2E Row".
setup="$scratch/band.velorin"
python3 - "$settings" "$setup" <<'PY' || fail "could not make the setup file from the saved state"
import sys
import xml.etree.ElementTree as ET
settings, setup = sys.argv[1], sys.argv[2]
values = {v.get("name"): v for v in ET.parse(settings).getroot().iter("VALUE")}
value = values["filterStateXML"]
# The framework keeps an XML value as the element itself, or as text in "val".
state = value[0] if len(value) > 0 else ET.fromstring(value.get("val"))
rows = state.find("InputChannelGroups")
if rows is None or len(rows) == 0:
    sys.exit("the saved state has no input rows")
rows[0].set("name", "Setup E2E Row")
root = ET.Element("PROPERTIES")
ET.SubElement(root, "VALUE", name="filterStateXML").append(state)
ET.ElementTree(root).write(setup, encoding="UTF-8", xml_declaration=True)
PY
grep -q "Setup E2E Row" "$settings" && fail "the first run's state already names the row"

run_once -l "$setup"

python3 - "$settings" <<'PY' || fail "the state saved after loading the setup file does not name the row from it"
import sys
import xml.etree.ElementTree as ET
values = {v.get("name"): v for v in ET.parse(sys.argv[1]).getroot().iter("VALUE")}
value = values["filterStateXML"]
state = value[0] if len(value) > 0 else ET.fromstring(value.get("val"))
rows = state.find("InputChannelGroups")
sys.exit(0 if rows is not None and len(rows) > 0 and rows[0].get("name") == "Setup E2E Row" else 1)
PY
echo "the setup file given with -l loaded into the window: its input row's name is in the saved state"
