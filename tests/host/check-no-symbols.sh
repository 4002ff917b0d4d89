#!/bin/sh
# Fails if a binary defines a symbol whose demangled name contains any of the given names.
# Both the full symbol table and the dynamic one are read: the plug-in is built with hidden
# visibility, so most of its own code shows only in the full table. A binary without a full
# symbol table (stripped) fails too, since its symbols could not be checked.
#
# Usage: check-no-symbols.sh binary name [name...]
set -eu

if [ "$#" -lt 2 ]; then
    echo "usage: $0 binary name [name...]" >&2
    exit 2
fi

binary=$1
shift

if [ ! -f "$binary" ]; then
    echo "FAILED: no binary at $binary" >&2
    exit 1
fi

symbols=$(mktemp "${TMPDIR:-/tmp}/quorvane-symbols.XXXXXX")
trap 'rm -f "$symbols" "$symbols.match"' EXIT

if ! nm -C --defined-only "$binary" >"$symbols" 2>/dev/null || [ ! -s "$symbols" ]; then
    echo "FAILED: $binary has no symbol table to check (stripped?)" >&2
    exit 1
fi
nm -DC --defined-only "$binary" >>"$symbols"

echo "checking $(wc -l <"$symbols") defined symbols of $binary"

found=0
for name in "$@"; do
    if grep -F -- "$name" "$symbols" >"$symbols.match"; then
        echo "FAILED: $binary defines $(wc -l <"$symbols.match") symbol(s) matching \"$name\", e.g.:" >&2
        head -n 5 "$symbols.match" >&2
        found=1
    fi
    rm -f "$symbols.match"
done

if [ "$found" -eq 0 ]; then
    echo "none matches: $*"
fi
exit "$found"
