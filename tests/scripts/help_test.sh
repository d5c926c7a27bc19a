#!/usr/bin/env bash
# Every script of scripts/ that is run rather than sourced answers --help at
# once: usage on standard output and status 0, in a fresh copy of the tree,
# with nothing installed, built or fetched. Every tool that would install,
# build or reach the network is replaced by one that notes its call and fails.
#
#   help_test.sh <source directory>
set -uo pipefail
source_dir=${1:?the source directory}
work=$(mktemp -d "${TMPDIR:-/tmp}/help-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

tree=$work/tree
mkdir -p "$tree"
# The tree as a fresh clone has it (the scripts read texts beside the code,
# such as lab/usage.txt), without any build.
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -

stubs=$work/stubs
calls=$work/calls
mkdir -p "$stubs"
: >"$calls"
for tool in apt apt-get aptitude sudo dpkg debootstrap chroot mount cmake ctest ninja make gcc g++ cc c++ \
            clang clang++ x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-posix wine wine64 wineserver \
            Xvfb xvfb-run curl wget git npm; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 97\n' "$tool" "$calls" >"$stubs/$tool"
    chmod +x "$stubs/$tool"
done

failed=0
checked=0
for script in "$tree"/scripts/*; do
    name=${script##*/}
    [ -f "$script" ] && [ -x "$script" ] && head -n 1 "$script" | grep -q '^#!' || continue
    checked=$((checked + 1))
    : >"$calls"
    out=$work/out err=$work/err
    status=0
    # The limit only ends a script that went on to do real work.
    env PATH="$stubs:$PATH" COLLECTION_NO_INSTALL= timeout 60 "$script" --help >"$out" 2>"$err" </dev/null ||
        status=$?
    problems=()
    [ "$status" = 0 ] || problems+=("ended with status $status")
    [ -s "$out" ] || problems+=("printed no usage on standard output")
    [ ! -s "$calls" ] || problems+=("called: $(tr '\n' ';' <"$calls")")
    [ ! -e "$tree/build" ] || problems+=("made $tree/build")
    if [ ${#problems[@]} -gt 0 ]; then
        failed=1
        echo "scripts/$name --help: ${problems[*]}"
        echo "--- standard output:"; head -n 20 "$out"
        echo "--- standard error:"; head -n 20 "$err"
        rm -rf "$tree/build"
    else
        echo "scripts/$name --help: usage, status 0, nothing run"
    fi
done
if [ "$checked" = 0 ]; then
    echo "no script found in $tree/scripts"
    exit 1
fi
exit "$failed"
