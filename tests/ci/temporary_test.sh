#!/usr/bin/env bash
# CI's check of what a run left in the temporary folders (.ci/jobs: temporary_entries and
# came_since) lists what came in them, an X server's socket included, and not what went, nor
# what was there already, whatever other work makes there meanwhile.
#   temporary_test.sh JOBS
set -euo pipefail
. "$1"
socket=/tmp/.X11-unix/X$$
there=$(mktemp /tmp/namesort-there.XXXXXX)
gone=$(mktemp /tmp/namesort-gone.XXXXXX)
came=
trap 'rm -rf "$there" "$gone" "$came" "$socket"' EXIT
mkdir -p /tmp/.X11-unix
before=$(temporary_entries)
rm "$gone"
came=$(mktemp -d /var/tmp/namesort-came.XXXXXX)
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$socket"
# Other work beside this (the page's tests) makes entries of its own meanwhile: only this
# test's are looked for.
listed=$(came_since "$before" | awk '{ print $2 }')
failed=
for entry in "$socket" "$came"; do
    grep -qxF "$entry" <<<"$listed" || failed+=" $entry, which came, is not listed;"
done
for entry in "$gone" "$there"; do
    grep -qxF "$entry" <<<"$listed" && failed+=" $entry, which did not come, is listed;"
done
if [[ -n $failed ]]; then
    echo "FAILED: of what came in the temporary folders:$failed it listed:" >&2
    echo "${listed:-(nothing)}" >&2
    exit 1
fi
echo "CI's check of the temporary folders lists what came, a socket included, and not what went"
