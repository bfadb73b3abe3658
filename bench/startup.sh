#!/usr/bin/env bash
# What one run of namesort costs, against ordering the same two lines with `LC_ALL=C sort`:
# instructions per run (valgrind's callgrind) and peak resident memory (/usr/bin/time), each the
# median of several runs, with the ratios and the targets; and the size of the stripped binary
# that a package ships. Then the WebAssembly build, where it is built: the module's size, and the
# wall time of one run by the npm package's command against Node's own start-up (`node -e 0`,
# the floor of any Node program), each the median of runs taken in turns.
#
#   bench/startup.sh [PATH_TO_NAMESORT]     (default: build/namesort, built first if missing)
#   RUNS=9 bench/startup.sh                 (runs per figure, default 5; 20 times as many for
#                                           the wall times, a few milliseconds in runs that
#                                           vary by more than that)
#   WASI_BUILD=dir bench/startup.sh         (the WebAssembly build, default build-wasi)
#   NODE_LINES=dir bench/startup.sh         (each Node line of npm/runtimes, installed there
#                                           with npm ci: the command against each line's own
#                                           node -e 0; default: the node on the PATH)
#
# Exits 1 when a target measured here is missed, and when a figure cannot be measured: every
# measured run must have written what the program writes for this input.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
namesort=${1:-$root/build/namesort}
runs=${RUNS:-5}
max_instructions_ratio=0.60
max_memory_ratio=0.85
max_module_bytes=$((200 * 1024))
max_node_ratio=1.10
wasi_build=${WASI_BUILD:-$root/build-wasi}

if [[ ! -x $namesort ]]; then
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" --target namesort >/dev/null
fi
sort_cmd=$(command -v sort)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=$work/input
printf 'Smith, John\nAdams, Ann\nbye\n' >"$input"
# What each program writes for that input (without its last line end).
report='Adams, Ann'$'\n''Smith, John'
dialogue=$'Enter a name (last, first): Enter another name (last, first): '
dialogue+=$'Here are the names sorted alphabetically:\n'$report
sorted=$report$'\nbye'

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# checked OUTPUT FIGURE WHAT: FIGURE, a number, once OUTPUT is what WHAT must write; else the
# reason on standard error and status 1.
checked() {
    if [[ $(<"$1") != "$(expected_of "$3")" ]]; then
        echo "$3 did not write what it must for this input ($(wc -c <"$1") bytes instead)" >&2
        return 1
    fi
    if [[ ! $2 =~ ^[0-9]+$ ]]; then
        echo "no figure from a run of $3" >&2
        return 1
    fi
    echo "$2"
}
expected_of() { [[ $1 == "$namesort" ]] && echo "$dialogue" || echo "$sorted"; }

# Both programs run with the same input file and the same environment.
instructions() {
    local figure
    for ((i = 0; i < runs; i++)); do
        figure=$(LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
            <"$input" 2>&1 >"$work/out" | sed -n 's/.*Collected : *\([0-9][0-9]*\).*/\1/p')
        checked "$work/out" "$figure" "$1" || return 1
    done | median
}

peak_kib() {
    local figure
    for ((i = 0; i < runs; i++)); do
        figure=$(LC_ALL=C /usr/bin/time -f %M "$@" <"$input" 2>&1 >"$work/out" | tail -n 1)
        checked "$work/out" "$figure" "$1" || return 1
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
    ours=$("$4" "$namesort") && [[ -n $ours ]] || { echo "$1: not measured" >&2; return 1; }
    theirs=$("$4" "$sort_cmd") && [[ -n $theirs ]] || { echo "$1: not measured" >&2; return 1; }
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

stripped=$work/stripped
if ! command -v strip >/dev/null; then
    echo "stripped size: skipped, strip not found (Debian package binutils)"
elif strip -o "$stripped" "$namesort" 2>"$work/strip.err"; then
    echo "stripped size: $(wc -c <"$stripped") bytes"
else
    echo "stripped size: not measured, strip cannot read $namesort: $(head -n 1 "$work/strip.err")"
    status=1
fi

# The WebAssembly build: the module that the npm package holds, and its command.
module=$wasi_build/npm/namesort.wasm
command=$wasi_build/npm/namesort.cjs
if [[ ! -f $module || ! -f $command ]]; then
    echo "WebAssembly: skipped, $module not built" \
        "(cmake --preset wasi && cmake --build --preset wasi)"
elif ! command -v node >/dev/null; then
    echo "WebAssembly: skipped, node not found (Debian package nodejs)"
else
    size=$(wc -c <"$module")
    printf 'module size: %s bytes (target <= %s: %s)\n' "$size" "$max_module_bytes" \
        "$( ((size <= max_module_bytes)) && echo met || echo "NOT MET")"
    ((size <= max_module_bytes)) || status=1
    # wall_us OUTPUT COMMAND...: the wall time of one run of COMMAND in microseconds. It must
    # write OUTPUT: a run that did not hold the dialogue measures nothing.
    wall_us() {
        local expected=$1 start end out
        shift
        start=$(date +%s%N)
        out=$("$@" <"$input")
        end=$(date +%s%N)
        if [[ $out != "$expected" ]]; then
            echo "$* wrote $(printf '%q' "$out"), not what was expected" >&2
            return 1
        fi
        echo $(((end - start) / 1000))
    }
    dialogue=$'Enter a name (last, first): Enter another name (last, first): '
    dialogue+=$'Here are the names sorted alphabetically:\nAdams, Ann\nSmith, John'
    nodes=(node)
    if [[ -n ${NODE_LINES-} ]]; then
        nodes=("$NODE_LINES"/node_modules/node*/bin/node)
    fi
    for node in "${nodes[@]}"; do
        node_runs=()
        ours_runs=()
        for ((i = 0; i < 20 * runs; i++)); do
            node_runs+=("$(wall_us "" "$node" -e 0)") || exit 1
            ours_runs+=("$(wall_us "$dialogue" "$node" "$command")") || exit 1
        done
        node_us=$(printf '%s\n' "${node_runs[@]}" | median)
        ours_us=$(printf '%s\n' "${ours_runs[@]}" | median)
        printf 'one run under Node %s: namesort %s us, node -e 0 %s us, ratio ' \
            "$("$node" --version)" "$ours_us" "$node_us"
        ratio "$ours_us" "$node_us" "$max_node_ratio" || status=1
    done
fi

exit "$status"
