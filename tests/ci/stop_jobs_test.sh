#!/usr/bin/env bash
# CI's stop_jobs (.ci/jobs) over a ctest that runs tests in the background, as .ci/run runs its
# test presets: once it has returned, none of those tests runs any more. Before each process's
# tree was stopped first, ctest started its next test while the one before was being ended.
#   stop_jobs_test.sh JOBS_FILE
set -euo pipefail
jobs_file=$1
work=$(mktemp -d)
marker="sleep 31.$$"
trap 'pkill -f "$marker\$" 2>/dev/null || true; rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(stop_jobs NONE)
enable_testing()
foreach(i RANGE 1 12)
    add_test(NAME sleep\${i} COMMAND ${marker/ /;})
endforeach()
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null

running() { { pgrep -f "$marker\$" || true; } | wc -l; }
for try in 1 2 3; do
    left=$(
        . "$jobs_file"
        (ctest --test-dir "$work/build" -j2 >/dev/null) &
        # Both of ctest's first tests are running before the jobs are ended.
        for ((i = 0; i < 500; i++)); do
            (($(running) >= 2)) && break
            sleep 0.01
        done
        stop_jobs
        # A ctest that outlived its test starts the next one as that one ends: there is no
        # sign to wait for that nothing started, so this looks again a moment later.
        sleep 2
        running
    )
    if ((left != 0)); then
        echo "try $try: $left tests still ran after stop_jobs" >&2
        exit 1
    fi
done
echo "stop_jobs left nothing running, 3 times of 3"
