#!/usr/bin/env bash
# scripts/function-sizes on a tree of its own: a long function is named with
# its file and length and fails the check, a short one passes, a skipped
# source is not measured, and a source clang-tidy cannot read is reported as
# unchecked (status 2), never as passed.
#
#   function_sizes_test.sh <source directory>
set -uo pipefail
source_dir=${1:?the source directory}
work=$(mktemp -d "${TMPDIR:-/tmp}/function-sizes-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/tour" "$tree/sync" "$tree/build"
cp "$source_dir/scripts/function-sizes" "$tree/scripts/"

# A function of `lines` statements, named `name`.
function_of() {  # <name> <lines>
    echo "int $1(int x)"
    echo "{"
    for ((n = 0; n < $2; ++n)); do echo "    x += $n;"; done
    echo "    return x;"
    echo "}"
}
function_of long_one 12 >"$tree/tour/long.cpp"
function_of short_one 3 >"$tree/tour/short.cpp"
# Outside the folders the check holds: never measured.
function_of elsewhere 12 >"$tree/sync/elsewhere.cpp"
printf '#include "no_such_header.h"\n' >"$tree/tour/broken.cpp"

# A build's list of what it compiles, of these sources.
commands() {  # <source>...
    local first=1
    echo "["
    for source in "$@"; do
        [ $first = 1 ] || echo ","
        first=0
        printf '{"directory": "%s", "command": "c++ -c %s", "file": "%s"}\n' "$tree/build" "$tree/$source" \
            "$tree/$source"
    done
    echo "]"
}

failed=0
# name | sources in the build | options | status | a line of the output that must be there | one that must not
cases=(
    "long named|tour/long.cpp tour/short.cpp sync/elsewhere.cpp||1|tour/long.cpp:1: long_one, |short_one"
    "short passes|tour/short.cpp sync/elsewhere.cpp||0|No function over 10 lines|elsewhere"
    "skipped not measured|tour/long.cpp tour/short.cpp|--skip tour/long.cpp|0|No function over 10 lines|long_one"
    "unreadable unchecked|tour/broken.cpp tour/short.cpp||2|tour/broken.cpp|No function over"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name sources options status present absent <<<"$row"
    # shellcheck disable=SC2086
    commands $sources >"$tree/build/compile_commands.json"
    out=$work/out
    got=0
    # shellcheck disable=SC2086
    "$tree/scripts/function-sizes" --lines 10 --jobs 2 $options "$tree/build" >"$out" 2>&1 || got=$?
    problems=()
    [ "$got" = "$status" ] || problems+=("ended with status $got, not $status")
    grep -qF -- "$present" "$out" || problems+=("did not say \"$present\"")
    ! grep -qF -- "$absent" "$out" || problems+=("said \"$absent\"")
    if [ ${#problems[@]} -gt 0 ]; then
        failed=1
        echo "$name: ${problems[*]}"
        sed 's/^/    /' "$out"
    else
        echo "$name: status $got"
    fi
done
exit $failed
