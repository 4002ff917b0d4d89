#!/bin/sh
# Runs jackd with the given arguments, keeping its metadata database to itself.
#
# Every JACK client and server of a user opens one Berkeley DB environment for JACK's metadata,
# /dev/shm/jack_db-<uid>, and a server that ends deletes it, also while clients of other
# processes are opening it; such a client can die of SIGBUS inside libjack. The tests start and
# stop servers while other tests scan JACK, so a test's server runs in a mount namespace of its
# own with a private tmpfs over that folder: its sockets, registry and segments in /dev/shm stay
# shared with its clients, only the database it deletes is its own. A user other than root keeps
# the namespace's capabilities for the mount (--keep-caps). Without the rights for a namespace
# (or a tmpfs) the server runs as it is, and says so on standard error.
#
# The process id stays the server's (every step execs), so callers signal and wait for it.
set -u
dir="/dev/shm/jack_db-$(id -u)"
mkdir -p -m 0750 "$dir" 2>/dev/null || true

if [ "$(id -u)" = 0 ]; then
    namespace="--mount"
else
    namespace="--user --map-current-user --keep-caps --mount"
fi

# The namespace is tried first, so that a refusal never stops the server.
# shellcheck disable=SC2086
if command -v unshare > /dev/null 2>&1 && unshare $namespace true 2> /dev/null; then
    # shellcheck disable=SC2086
    exec unshare $namespace -- sh -c 'mount -t tmpfs -o mode=0750 quorvane-jack-db "$0" || echo "jackd-own-metadata: the shared metadata database stays in use" >&2; exec jackd "$@"' "$dir" "$@"
fi

exec jackd "$@"
