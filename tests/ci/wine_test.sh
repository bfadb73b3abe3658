#!/usr/bin/env bash
# An interrupted run of the Windows program's tests leaves no Wine server, no program of Wine's
# and no server folder of Wine's: ctest runs no cleanup fixture when it is interrupted, and the
# server that the run keeps up never times out, so its keeper ends it once the run has gone. Nor
# do the tests that ran before, which ended it as they end.
#   wine_test.sh PRESET    (a test preset whose program runs under Wine)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
preset=$1

# Every process of a Wine prefix in this clone.
of_prefixes() {
    local environ
    for environ in /proc/[0-9]*/environ; do
        if tr '\0' '\n' 2>/dev/null <"$environ" | grep -q "^WINEPREFIX=$root/"; then
            environ=${environ#/proc/}
            echo "${environ%/environ}"
        fi
    done
    return 0
}
# The folders that Wine's server keeps for the clone's prefixes (server-DEVICE-INODE of the
# prefix, in hexadecimal, in a folder of the temporary folder's).
server_folders() {
    local prefix device inode
    while read -r prefix; do
        read -r device inode < <(stat -c '%d %i' "$prefix")
        find "${TMPDIR:-/tmp}" -mindepth 2 -maxdepth 2 \
            -name "$(printf 'server-%x-%x' "$device" "$inode")" 2>/dev/null
    done < <(find "$root" -maxdepth 3 -type d -name wineprefix)
    return 0
}
server_up() { [[ -n $(of_prefixes) ]]; }
# A Windows program of this clone's runs: a process of its prefixes started for namesort.exe.
program_runs() {
    local pid
    for pid in $(of_prefixes); do
        tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q 'namesort\.exe' && return 0
    done
    return 1
}

run=
log=$(mktemp)
cleanup() {
    [[ -z $run ]] || kill -KILL -- "-$run" 2>/dev/null || true
    # shellcheck disable=SC2046 # one pid a word
    kill -KILL $(of_prefixes) 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT

# within SECONDS CONDITION: true once CONDITION is, false if it is not within SECONDS.
within() {
    local deadline=$((SECONDS + $1))
    until "$2"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
# The tests before may still be ending the server they kept up, as its keeper does at their end.
no_wine() { [[ -z $(of_prefixes) ]]; }
within 30 no_wine || { echo "wine_test: Wine runs already in $root" >&2; exit 1; }
left=$(server_folders)
[[ -z $left ]] || { echo "wine_test: the tests before left Wine's server folders: $left" >&2; exit 1; }

# Wine's folders in the temporary folder (wine-XXXXXX, which hold the servers' folders): one that
# the run made, even empty, is left behind.
wine_folders() { find "${TMPDIR:-/tmp}" -mindepth 1 -maxdepth 1 -name 'wine-*' 2>/dev/null | sort; }
wine_before=$(wine_folders)
came() { comm -13 <(echo "$wine_before") <(wine_folders); }
nothing_left() {
    [[ -z $(of_prefixes) && -z $(server_folders) && -z $(came) ]] && ! kill -0 "$run" 2>/dev/null
}

# Ctrl-C to the run's group once the server is up, as a person interrupts it; TERM to ctest
# alone once a Windows program runs, as CI ends a job (.ci/jobs). A run that ends on its own
# before it is interrupted (a busy machine can be that slow to look) is tried once more.
for way in "server_up INT group" "program_runs TERM ctest"; do
    read -r moment signal whom <<<"$way"
    for ((try = 1; ; try++)); do
        # A job of its own (set -m), so in a group of its own, as a terminal's foreground job is.
        set -m
        ctest --preset "$preset" -j4 >"$log" 2>&1 &
        run=$!
        set +m
        within 120 "$moment" || { cat "$log" >&2; echo "wine_test: never came to $moment" >&2; exit 1; }
        if [[ $whom == group ]]; then
            kill "-$signal" -- "-$run" 2>/dev/null && break
        else
            kill "-$signal" "$run" 2>/dev/null && break
        fi
        status=0
        wait "$run" || status=$?
        run=
        if ((try == 3)); then
            cat "$log" >&2
            echo "wine_test: the run ended on its own (status $status) before $moment was seen, 3 times" >&2
            exit 1
        fi
        echo "the run ended on its own (status $status) before its interrupt once $moment; once more"
        within 30 nothing_left || true
    done
    if ! within 30 nothing_left; then
        echo "wine_test: $signal to the $whom once $moment left these 30 s later:" >&2
        # shellcheck disable=SC2046 # one pid a word
        ps -o pid,args -p "$run" $(of_prefixes) >&2 || true
        server_folders >&2
        came >&2
        exit 1
    fi
    wait "$run" 2>/dev/null || true
    run=
done
echo "an interrupted run of the $preset tests leaves no Wine server, nor its folder, at either moment"
