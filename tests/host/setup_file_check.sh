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
# shellcheck source=../support/host_run.sh
. "$(dirname "$0")/../support/host_run.sh"
host_run_begin setup jackd jack_lsp xwininfo python3
host_start_jack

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
    host_quit_with_sigint 60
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
