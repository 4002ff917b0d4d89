#!/bin/sh
# The built program's two self checks as a user runs them from a terminal: no audio device, no
# X server, a fresh home folder. Each must print only passing lines, its summary as PASS and
# exit with status 0; the guided-setup check ends with the application's version.
#
# Use: self_checks_check.sh PROGRAM (setup|levels)
set -u
prog="$1"
which="$2"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM
mkdir "$scratch/home"

fail() {
    echo "FAILED: $*" >&2
    echo "--- standard output" >&2; cat "$scratch/out" >&2
    echo "--- standard error" >&2; cat "$scratch/err" >&2
    exit 1
}

case "$which" in
    setup) option=--qvn-setup-check; summary="QVN DEFAULT SETUP CHECK: PASS" ;;
    levels) option=--qvn-levels-check; summary="QVN LEVELS CHECK: PASS" ;;
    *) echo "usage: $0 PROGRAM (setup|levels)" >&2; exit 2 ;;
esac

env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u JACK_DEFAULT_SERVER HOME="$scratch/home" \
    timeout -k 5 120 "$prog" "$option" > "$scratch/out" 2> "$scratch/err" < /dev/null
status=$?
[ "$status" -eq 0 ] || fail "$option exited with status $status"

grep -qx "$summary" "$scratch/out" || fail "no line \"$summary\""
# Every other line that is not empty passes (the update check's lines and summary included).
bad="$(grep -v -e '^pass: ' -e '^QVN [A-Z ]* CHECK: PASS$' -e '^QVN APP VERSION: ' -e '^$' "$scratch/out")"
[ -z "$bad" ] || fail "lines that do not pass: $bad"

if [ "$which" = setup ]; then
    grep -qx 'pass: Scarlett 2i2 4th Gen on a Mac -> Vocals 0, instrument 1, Track 2' "$scratch/out" \
        || fail "the first plan case is missing"
    grep -qx 'pass: Focusrite, 1 input -> Vocals 0, instrument -1, Track -1' "$scratch/out" \
        || fail "the last plan case is missing"
    last="$(grep -v '^$' "$scratch/out" | tail -n 1)"
    [ "$last" = "QVN APP VERSION: 1.7.13" ] || fail "the last line is \"$last\", not the version"
else
    grep -q '^pass: rows made again keep the player' "$scratch/out" || fail "the first levels line is missing"
fi

echo "$option: every line passes"
