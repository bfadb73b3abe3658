#!/usr/bin/env bash
# CI's clang-tidy (.ci/tidy.py) does not check a file again while every input of its check is the
# same, and checks it again when any changes: here a header that the file includes, which takes
# a finding. A finding is never kept as a pass.
#   tidy_test.sh TIDY_SCRIPT
set -euo pipefail
tidy=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >.clang-tidy <<'CONFIG'
Checks: '-*,modernize-use-nullptr'
WarningsAsErrors: '*'
HeaderFilterRegex: '.*'
CONFIG
echo '#include "name.hpp"' >name.cpp
echo 'inline int *none() { return nullptr; }' >name.hpp
cat >compile_commands.json <<JSON
[{"directory": "$work", "file": "name.cpp", "command": "clang++ -std=c++20 -o name.o -c name.cpp"}]
JSON

# expect STATUS SUMMARY: tidy.py ends with STATUS and says SUMMARY.
expect() {
    local status=0 said
    said=$(python3 "$tidy" . cache 1 name.cpp) || status=$?
    if ((status != $1)) || [[ $said != *"$2" ]]; then
        printf 'expected status %s and "%s"; got %s:\n%s\n' "$1" "$2" "$status" "$said" >&2
        exit 1
    fi
}
expect 0 "0 with findings, 0 passed before with the same inputs"
expect 0 "0 with findings, 1 passed before with the same inputs"
# The file itself is the same; what it includes is not.
echo 'inline int *none() { return 0; }' >name.hpp
expect 1 "1 with findings, 0 passed before with the same inputs"
expect 1 "1 with findings, 0 passed before with the same inputs"
echo 'inline int *none() { return nullptr; }' >name.hpp
expect 0 "0 with findings, 1 passed before with the same inputs"
echo "tidy.py checks a file again when what it includes changes, and keeps no finding"
