#!/usr/bin/env bash
# Times whole runs of both converters on one 16-bit stereo file beside a
# plain read and write of the same bytes (dd with one read and one write,
# without and with a sync to the disk, since the converters sync their
# output before it replaces the target), and shows each run's peak memory.
#
#   bench/sound/whole_run.sh <bin dir> [MiB of samples, default 64] [runs, default 5]
set -euo pipefail
bin=$1
mib=${2:-64}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bytes=$((mib * 1048576))
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
{
    printf "RIFF$(le32 $((bytes + 36)))WAVEfmt $(le32 16)\x01\0\x02\0$(le32 44100)$(le32 176400)\x04\0\x10\0data$(le32 "$bytes")"
    head -c "$bytes" /dev/urandom
} >"$work/in.wav"
size=$(stat -c %s "$work/in.wav")

measure() {
    local name=$1
    shift
    local best=""
    for _ in $(seq "$runs"); do
        rm -f "$work/out.wav"
        sync
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
        read -r seconds peak <"$work/time"
        if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then
            best=$seconds
            best_peak=$peak
        fi
    done
    printf '%-28s %6.2f s  peak %6d KiB\n' "$name" "$best" "$best_peak"
}

echo "file: $size bytes; best of $runs runs"
measure "dd, one read and one write" dd if="$work/in.wav" of="$work/out.wav" bs="$size" count=1 iflag=fullblock status=none
measure "dd with conv=fsync" dd if="$work/in.wav" of="$work/out.wav" bs="$size" count=1 iflag=fullblock conv=fsync status=none
measure "voicecut_vec" "$bin/voicecut_vec" "$work/in.wav" "$work/out.wav"
measure "voicecut_vec_duo" "$bin/voicecut_vec_duo" "$work/in.wav" "$work/out.wav"
