#!/bin/sh
# Runs a command in a mount namespace of its own in which the system's certificate bundle
# (/etc/ssl/certs/ca-certificates.crt, the one this system's libcurl reads) also holds the
# given authority: a test's own HTTPS server is then trusted by that command only, and nothing
# outside it changes. As root the namespace is made directly (unshare -m); otherwise inside a
# user namespace of its own (unshare -rm).
#
# Usage: with-trusted-ca.sh CA.pem program [arguments...]
set -eu
ca=$1
shift
bundle=/etc/ssl/certs/ca-certificates.crt
[ -r "$ca" ] || { echo "with-trusted-ca.sh: cannot read $ca" >&2; exit 2; }

if [ "$(id -u)" -eq 0 ]; then
    namespace="unshare -m"
else
    namespace="unshare -rm"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-ca.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cat "$bundle" "$ca" > "$scratch/ca-certificates.crt"

# unshare makes the new namespace's mounts private, so the bind below is seen by the command
# alone. (The bundle is a link into /etc/ssl/certs on Debian: the bind goes over its target.)
$namespace sh -c 'mount --bind "$1" "$(readlink -f "$2")" && shift 2 && exec "$@"' \
    with-trusted-ca "$scratch/ca-certificates.crt" "$bundle" "$@"
