#!/usr/bin/env bash
# What one run of namesort costs, against ordering the same two lines with `LC_ALL=C sort`:
# instructions per run (valgrind's callgrind) and peak resident memory (/usr/bin/time), each the
# median of several runs, with the ratios and the targets; and the size of the stripped binary
# that a package ships.
#
#   bench/startup.sh [PATH_TO_NAMESORT]     (default: build/namesort, built first if missing)
#   RUNS=9 bench/startup.sh                 (runs per figure, default 5)
#
# Exits 1 when a target measured here is missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
namesort=${1:-$root/build/namesort}
runs=${RUNS:-5}
max_instructions_ratio=0.60
max_memory_ratio=0.85

if [[ ! -x $namesort ]]; then
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" --target namesort >/dev/null
fi
sort_cmd=$(command -v sort)

input=$(mktemp)
trap 'rm -f "$input"' EXIT
printf 'Smith, John\nAdams, Ann\nbye\n' >"$input"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# Both programs run with the same input file and the same environment.
instructions() {
    for ((i = 0; i < runs; i++)); do
        LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 \
            >/dev/null | sed -n 's/.*Collected : *\([0-9][0-9]*\).*/\1/p'
    done | median
}

peak_kib() {
    for ((i = 0; i < runs; i++)); do
        LC_ALL=C /usr/bin/time -f %M "$@" <"$input" 2>&1 >/dev/null | tail -n 1
    done | median
}

# ratio VALUE BASE LIMIT: prints the ratio and whether it is within LIMIT; returns 1 if not.
ratio() {
    awk -v a="$1" -v b="$2" -v max="$3" 'BEGIN {
        r = a / b
        printf "%.2f (target <= %.2f: %s)\n", r, max, (r <= max ? "met" : "NOT MET")
        exit (r <= max ? 0 : 1)
    }'
}

status=0
echo "input: 3 lines from a file (Smith, John / Adams, Ann / bye), median of $runs runs"
linkage=""
if command -v file >/dev/null; then
    linkage=" ($(file -b "$namesort" | grep -o 'statically linked\|dynamically linked' || true))"
fi
echo "namesort: $namesort$linkage"
echo "sort:     $sort_cmd"

# compare WHAT UNIT LIMIT MEASURE: both programs measured with MEASURE, and their ratio.
compare() {
    local ours theirs
    ours=$("$4" "$namesort")
    theirs=$("$4" "$sort_cmd")
    printf '%s: namesort %s%s, LC_ALL=C sort %s%s, ratio ' "$1" "$ours" "$2" "$theirs" "$2"
    ratio "$ours" "$theirs" "$3"
}

if command -v valgrind >/dev/null; then
    compare "instructions per run" "" "$max_instructions_ratio" instructions || status=1
else
    echo "instructions per run: skipped, valgrind not found (Debian package valgrind)"
fi
if [[ -x /usr/bin/time ]]; then
    compare "peak resident memory" " KiB" "$max_memory_ratio" peak_kib || status=1
else
    echo "peak resident memory: skipped, /usr/bin/time not found (Debian package time)"
fi

stripped=$(mktemp)
trap 'rm -f "$input" "$stripped"' EXIT
if strip -o "$stripped" "$namesort" 2>/dev/null; then
    echo "stripped size: $(wc -c <"$stripped") bytes"
else
    echo "stripped size: skipped, strip not found (Debian package binutils)"
fi

exit "$status"
