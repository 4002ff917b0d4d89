#!/usr/bin/env bash
# scripts/check-commands against a scratch PATH: a folder of symbolic links to every command of
# scripts/required-commands (as found on this machine's PATH), with one of them left out.
#   - with none left out, each use's check passes silently;
#   - with any one left out, the check for a use that needs it fails at once, naming that
#     command and its Debian package and nothing else, and the check for uses that do not need
#     it passes;
#   - ./test.sh and ./run.sh stop at their start, before any build, when cmake is left out.
#
# Usage: check_commands_test.sh SOURCE_DIR
set -uo pipefail

if [ "$#" -ne 1 ] || [ ! -f "$1/scripts/required-commands" ]; then
    echo "usage: check_commands_test.sh SOURCE_DIR" >&2
    exit 2
fi
source_dir=$1
list="$source_dir/scripts/required-commands"
check="$source_dir/scripts/check-commands"
# Called by their full paths: either may be the command left out.
bash_program=$(type -P bash)
timeout_program=$(type -P timeout)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-commands.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

commands=()
declare -A package_of=() uses_of=()
while read -r command package uses; do
    case "$command" in '' | '#'*) continue ;; esac
    commands+=("$command")
    package_of[$command]=$package
    uses_of[$command]=$uses
done <"$list"
[ "${#commands[@]}" -gt 0 ] || { echo "FAILED: no command in $list" >&2; exit 1; }

# A PATH folder with every listed command; each case below takes one link out and puts it back.
all="$scratch/path"
mkdir "$all"
declare -A found_at=()
for command in "${commands[@]}"; do
    found_at[$command]=$(type -P "$command") || { echo "FAILED: $command is not on this machine's PATH" >&2; exit 1; }
    ln -s "${found_at[$command]}" "$all/$command"
done

# Runs the check for uses $2... on PATH folder $1; sets status and output.
run_check() {
    local folder=$1
    shift
    status=0
    output=$(PATH="$folder" "$timeout_program" 10 "$bash_program" "$check" test.sh "$@" 2>&1) || status=$?
}

# Is a command with uses $1 needed by the uses $2...?
needed_by() {
    local uses=$1 use wanted
    shift
    for use in $uses; do
        for wanted in "$@"; do [ "$use" = "$wanted" ] && return 0; done
    done
    return 1
}

use_sets=("build run test" "build run")

#==== nothing hidden ====
for uses in "${use_sets[@]}"; do
    # shellcheck disable=SC2086  # the uses are separate words
    run_check "$all" $uses
    [ "$status" -eq 0 ] && [ -z "$output" ] \
        || fail "with every command on PATH the check for '$uses' exited $status saying: $output"
done
echo "every command on PATH: the checks for build+run+test and build+run pass silently"

#==== each command hidden in turn ====
for hidden in "${commands[@]}"; do
    rm "$all/$hidden"
    expected="test.sh: missing command '$hidden' (Debian package ${package_of[$hidden]}; scripts/install-deps installs it)"
    for uses in "${use_sets[@]}"; do
        # shellcheck disable=SC2086
        run_check "$all" $uses
        # shellcheck disable=SC2086
        if needed_by "${uses_of[$hidden]}" $uses; then
            [ "$status" -eq 1 ] && [ "$output" = "$expected" ] \
                || fail "without $hidden the check for '$uses' exited $status saying: '$output', not: '$expected'"
        else
            [ "$status" -eq 0 ] && [ -z "$output" ] \
                || fail "without $hidden (needed by ${uses_of[$hidden]} only) the check for '$uses' exited $status saying: $output"
        fi
    done
    ln -s "${found_at[$hidden]}" "$all/$hidden"
done
echo "each of the ${#commands[@]} listed commands hidden in turn: named with its package where needed"

#==== the two scripts stop at their start ====
rm "$all/cmake"
for script in test.sh run.sh; do
    status=0
    output=$(PATH="$all" "$timeout_program" 60 "$bash_program" "$source_dir/$script" 2>&1) || status=$?
    expected="$script: missing command 'cmake' (Debian package cmake; scripts/install-deps installs it)"
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$output" = "$expected" ] \
        || fail "$script without cmake exited $status saying: '$output', not: '$expected'"
done
echo "./test.sh and ./run.sh without cmake stop at once, naming it and its package"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
