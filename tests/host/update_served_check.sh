#!/bin/sh
# Runs the update flow's cases against a website of their own: a throw-away certificate
# authority (make-test-ca.sh) that only the test program trusts (with-trusted-ca.sh), its
# certificates handed over in QUORVANE_TEST_CA_DIR, on an X server of its own (with-xvfb.sh).
#
# Usage: update_served_check.sh app_window_tests [gtest arguments...]
set -eu
here=$(dirname "$0")
program=$1
shift
ca=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-test-ca.XXXXXX")
trap 'rm -rf "$ca"' EXIT
"$here/make-test-ca.sh" "$ca"
export QUORVANE_TEST_CA_DIR="$ca"
"$here/with-trusted-ca.sh" "$ca/ca.pem" "$here/with-xvfb.sh" "$program" "$@"
