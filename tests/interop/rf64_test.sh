#!/usr/bin/env bash
# A WAV past 4 GiB, written for real: the header turns RF64 and ffprobe
# reports the whole duration. The 4.4 GiB go to WORKDIR or, where its disk
# lacks the room (a machine that has built everything else), to $TMPDIR or
# /dev/shm; skipped only where none of them has it, or ffprobe is missing.
#   rf64_test.sh TOOL SAMPLE WORKDIR
set -uo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"
tool=$1
sample=$2
work=$3
skip() {
    echo "rf64: SKIPPED: $*"
    exit 77
}
big=""
fail() {
    echo "rf64: FAIL: $*" >&2
    exit 1
}
trap '[ -z "$big" ] || rm -rf "$big"' EXIT
command -v ffprobe >/dev/null || skip "ffprobe not found (Debian's ffmpeg)"
rm -rf "$work"
mkdir -p "$work"
# The sample gives 2310144 bytes of bursts in 3.008 s; 1900 copies pass 4 GiB.
copies=1900
data=$((copies * 2310144))
need_kib=$((data / 1024 + 512 * 1024))
free_kib() { df -Pk "$1" 2>/dev/null | awk 'NR == 2 { print $4 }'; }
tried=()
for dir in "$work" "${TMPDIR:-/tmp}" /dev/shm; do
    [ -d "$dir" ] && [ -w "$dir" ] || continue
    free=$(free_kib "$dir")
    if [ "${free:-0}" -ge "$need_kib" ]; then
        big="$(mktemp -d "$dir/softrkv-rf64.XXXXXX")" || fail "cannot make a directory in $dir"
        break
    fi
    tried+=("$((${free:-0} / 1024)) MiB free in $dir")
done
[ -n "$big" ] || skip "$(IFS=,; echo "${tried[*]}" | sed 's/,/, /g'); $((need_kib / 1024)) MiB needed"
[ "$big" = "${big#"$work"}" ] && echo "rf64: the big file goes to $big ($work lacks the room)"

u64() { od -A n -t u8 -j "$2" -N 8 "$1" | tr -d ' '; }

for _ in $(seq "$copies"); do cat "$sample"; done |
    "$tool" -q -o "$big/big.wav" || fail "converter failed"
wav="$big/big.wav"
[ "$(stat -c %s "$wav")" -eq $((80 + data)) ] || fail "$(stat -c %s "$wav") bytes, want $((80 + data))"
[ "$(head -c 4 "$wav")" = RF64 ] || fail "no RF64 header"
[ "$(dd if="$wav" bs=1 skip=12 count=4 status=none)" = ds64 ] || fail "no ds64 chunk"
[ "$(u32 "$wav" 4)" = 4294967295 ] && [ "$(u32 "$wav" 76)" = 4294967295 ] ||
    fail "32-bit sizes $(u32 "$wav" 4) $(u32 "$wav" 76), want FFFFFFFF"
[ "$(u64 "$wav" 20)" = $((72 + data)) ] || fail "ds64 RIFF size $(u64 "$wav" 20)"
[ "$(u64 "$wav" 28)" = "$data" ] || fail "ds64 data size $(u64 "$wav" 28), want $data"
[ "$(u64 "$wav" 36)" = $((data / 4)) ] || fail "ds64 sample count $(u64 "$wav" 36)"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$wav")
want=$(awk -v n="$copies" 'BEGIN { printf "%.3f", n * 3.008 }')
awk -v a="$duration" -v b="$want" 'BEGIN { exit !(a - b < 0.01 && b - a < 0.01) }' ||
    fail "ffprobe gives $duration s, want $want s"
# The last burst is where it belongs: the sample's last period, at the end.
"$tool" -q --format spdif -o "$work/one.spdif" "$sample" || fail "converter failed on the sample"
cmp <(tail -c 24576 "$wav") <(tail -c 24576 "$work/one.spdif") >/dev/null ||
    fail "the last burst differs"
rm -rf "$big"
big=""
echo "rf64: $((data >> 20)) MiB as RF64, ffprobe $duration s"
