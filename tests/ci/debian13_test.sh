#!/usr/bin/env bash
# .ci/debian13 leaves nothing behind, given its root as a relative or a non-canonical path, when
# what it runs in the root ends leaving processes there that keep starting others, and when it is
# interrupted while they run: no process of theirs, no mount, and nothing on disk. Run as root,
# where .ci/debian13 can run; it uses the kept root as it is.
#   debian13_test.sh DEBIAN13_SCRIPT
set -euo pipefail
script=$(realpath "$1")
work=$(mktemp -d /var/tmp/namesort-debian13-test.XXXXXX)
marker="sleep 41.$$"
# Whatever the script under test leaves, this does not: the loops first, then the mounts.
tidy() {
    local mount
    for ((i = 0; i < 50; i++)); do
        pkill -KILL -f "while :; do $marker" 2>/dev/null || pkill -KILL -f "$marker\$" 2>/dev/null || break
        sleep 0.1
    done
    awk -v work="$work/" 'index($5, work) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
        while read -r mount; do umount "$mount" || umount -l "$mount"; done
    rm -rf --one-file-system "$work"
}
trap tidy EXIT
cd "$work"

# In the root: loops that start a sleep again as soon as one is ended, so that some are always
# being started while they are ended; then a sign that they run.
command="for i in 1 2 3 4; do (while :; do $marker & wait; done) & done; touch /running"

left() {
    local what=
    pgrep -f "$marker\$" >/dev/null && what+=" processes"
    grep -qF " $work/" /proc/self/mountinfo && what+=" mounts"
    [[ -z $(ls -A "$work") ]] || what+=" files ($(ls -A "$work" | paste -sd ' '))"
    echo "$what"
}

status=0
for root in tiny "./a/../tiny/" "$work/a/../tiny"; do
    for ending in "ends" "is interrupted"; do
        if [[ $ending == ends ]]; then
            NAMESORT_DEBIAN13_COMMAND="$command; ls /running" bash "$script" "$root" >debian13.log 2>&1 ||
                { cat debian13.log; exit 1; }
            grep -qx /running debian13.log || { echo "FAILED: in $root, $command did not run" >&2; exit 1; }
        else
            NAMESORT_DEBIAN13_COMMAND="$command; sleep 1000" bash "$script" "$root" >debian13.log 2>&1 &
            for ((i = 0; i < 6000; i++)); do
                [[ -e tiny/running ]] && break
                sleep 0.01
            done
            [[ -e tiny/running ]] || { echo "FAILED: in $root, $command did not run" >&2; exit 1; }
            kill -TERM $!
            wait $! || true
        fi
        rm -f debian13.log
        what=$(left)
        if [[ -n $what ]]; then
            echo "FAILED: .ci/debian13 $root that $ending left$what" >&2
            status=1
            tidy
            mkdir "$work" && cd "$work"
        else
            echo "passed: .ci/debian13 $root that $ending leaves nothing"
        fi
    done
done
exit $status
