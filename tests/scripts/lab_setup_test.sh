#!/usr/bin/env bash
# scripts/lab ends with 2 when it cannot set up, never with a failed step's
# own status (mkdir's 1 would read as "the fix does not hold"): here the
# folder it builds in is a plain file, in a copy of the scripts.
#
#   lab_setup_test.sh <source directory>
set -uo pipefail
source_dir=${1:?the source directory}
work=$(mktemp -d "${TMPDIR:-/tmp}/lab-setup-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/lab"
cp -r "$source_dir/scripts" "$work/tree/"
cp "$source_dir/lab/usage.txt" "$work/tree/lab/"
echo "not a folder" >"$work/tree/build"
status=0
# Nothing is installed: a package missing only names the command (and ends with 2 too).
COLLECTION_NO_INSTALL=1 "$work/tree/scripts/lab" list >"$work/out" 2>"$work/err" </dev/null || status=$?
if [ "$status" != 2 ]; then
    echo "scripts/lab list with build a plain file ended with status $status, not 2:"
    cat "$work/out" "$work/err"
    exit 1
fi
if ! grep -q "install\|cannot make build/tour" "$work/err"; then
    echo "scripts/lab list with build a plain file did not say why:"
    cat "$work/err"
    exit 1
fi
