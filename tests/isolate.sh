#!/bin/sh
# Runs one test program in a settings folder, home and temporary folder of its own, so tests
# that run side by side never share Kovandor.ini or debug.txt.
set -u
base=$(mktemp -d "${KV_TEST_ROOT:-/tmp}/kvtest-XXXXXX") || exit 1
mkdir -p "$base/share/Kovandor" "$base/tmp"
# The runtime folder of the companions' sockets must be private, or they fall back to a shared one.
chmod 700 "$base/tmp"
XDG_DATA_HOME="$base/share" HOME="$base" TMPDIR="$base/tmp" XDG_RUNTIME_DIR="$base/tmp" "$@"
rc=$?
rm -rf "$base"
exit $rc
