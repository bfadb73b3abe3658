#!/usr/bin/env bash
# .ci/debian13 leaves nothing behind: no process, no mount and nothing on disk but its caches,
# when what it runs in the root ends leaving processes there (loops that keep starting others,
# a daemon in a session of its own), when it is interrupted or killed while they run, and when
# it is interrupted while it waits for its lock. Run as root, where .ci/debian13 can run; it
# uses the kept root as it is.
#   debian13_test.sh DEBIAN13_SCRIPT
set -euo pipefail
script=$(realpath "$1")
cache=/var/cache/namesort-debian13
log=$(mktemp)
marker="sleep 41.$$"
daemon="sleep 42.$$"
run=
locker=
tidy() {
    [[ -z $run ]] || kill -KILL "$run" 2>/dev/null || true
    [[ -z $locker ]] || kill -KILL "$locker" 2>/dev/null || true
    pkill -KILL -f "$marker|$daemon" 2>/dev/null || true
    rm -f "$log"
}
trap tidy EXIT

# In the root: loops that start a sleep again as soon as one is ended, so that some are always
# being started while they are ended, and a daemon in a session of its own; then a sign that
# they run.
command="for i in 1 2 3 4; do (while :; do $marker & wait; done) & done; setsid $daemon &
    echo running"

# within SECONDS CONDITION...: true once CONDITION is, false if it is not within SECONDS.
within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
running() { grep -qx running "$log"; }
left() {
    local what=
    pgrep -f "$marker|$daemon" >/dev/null && what+=" processes"
    [[ -n $run ]] && kill -0 "$run" 2>/dev/null && what+=" the script"
    grep -qF " $cache/run" /proc/self/mountinfo && what+=" mounts"
    [[ -z $(ls -A "$cache/run" 2>/dev/null) ]] || what+=" files in $cache/run"
    echo "$what"
}
nothing_left() { [[ -z $(left) ]]; }
# waiting_for_lock: the script's flock blocks on the lock.
waiting_for_lock() { pgrep -f "^flock [0-9]+$" >/dev/null; }

status=0
for ending in "ends" "is interrupted" "is killed" "is interrupted while it waits for its lock"; do
    : >"$log"
    case $ending in
    ends)
        NAMESORT_DEBIAN13_COMMAND="$command" bash "$script" >"$log" 2>&1 ||
            { cat "$log"; exit 1; }
        running || { cat "$log"; echo "FAILED: the command did not run" >&2; exit 1; }
        ;;
    "is interrupted" | "is killed")
        NAMESORT_DEBIAN13_COMMAND="$command; sleep 1000" bash "$script" >"$log" 2>&1 &
        run=$!
        within 600 running || { cat "$log"; echo "FAILED: the command did not run" >&2; exit 1; }
        if [[ $ending == "is killed" ]]; then kill -KILL "$run"; else kill -TERM "$run"; fi
        ;;
    *)
        exec {lock}>"$cache/lock"
        flock "$lock" &
        locker=$!
        wait "$locker"
        NAMESORT_DEBIAN13_COMMAND="$command" bash "$script" >"$log" 2>&1 &
        run=$!
        within 60 waiting_for_lock || { cat "$log"; echo "FAILED: it did not wait for its lock" >&2; exit 1; }
        kill -TERM "$run"
        ;;
    esac
    if within 20 nothing_left; then
        echo "passed: .ci/debian13 that $ending leaves nothing"
    else
        echo "FAILED: .ci/debian13 that $ending left$(left) 20 s later" >&2
        status=1
    fi
    [[ -z ${lock-} ]] || exec {lock}>&-
    wait 2>/dev/null || true
    run=
    pkill -KILL -f "$marker|$daemon" 2>/dev/null || true
done
exit $status
