#!/usr/bin/env bash
# softrkvpass on real streams in blocks of every size (stream_check), against
# the converter's bytes, and with codecs=ac3 against ffmpeg's eac3_core then
# spdif.
#   streams.sh WORKDIR STREAM_CHECK CONVERTER MAKE_EAC3_BLOCKS MAKE_CORE_DEPENDENT
# Exit 77 (skipped) without ffmpeg.
set -euo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"

work=$1 check=$2 converter=$3 make_blocks=$4 make_core=$5
command -v ffmpeg >/dev/null || {
    echo "SKIP: ffmpeg not found (Debian: ffmpeg)"
    exit 77
}
rm -rf "$work"
mkdir -p "$work"
failures=0

converted() { # IN OUT
    "$converter" -q -y --format spdif -o "$2" "$1" ||
        { echo "streams: the converter failed on $1" >&2; exit 1; }
}
# IN REF CAPS [PROPERTY=VALUE]
expect() {
    "$check" "$@" || failures=$((failures + 1))
}

named_tone ac3-48000-2 2 "$work/ac3.ac3"
named_tone eac3-48000-6 2 "$work/eac3.eac3"
"$make_blocks" "$work/eac3.eac3" "$work/one-block.eac3" 1
"$make_core" "$work/core.eac3" 100
dd if="$work/eac3.eac3" of="$work/swapped.eac3" conv=swab status=none
for s in ac3.ac3 eac3.eac3 one-block.eac3; do
    converted "$work/$s" "$work/$s.ref"
done
ff -i "$work/core.eac3" -c copy -bsf:a eac3_core -f ac3 "$work/core.ac3"
ff -i "$work/core.ac3" -c copy -f spdif "$work/core.ref"

for caps in - audio/x-ac3; do
    expect "$work/ac3.ac3" "$work/ac3.ac3.ref" "$caps"
done
for caps in - audio/x-eac3; do
    expect "$work/eac3.eac3" "$work/eac3.eac3.ref" "$caps"
    expect "$work/one-block.eac3" "$work/one-block.eac3.ref" "$caps"
    expect "$work/swapped.eac3" "$work/eac3.eac3.ref" "$caps"
    expect "$work/core.eac3" "$work/core.ref" "$caps" codecs=ac3
done
[ "$failures" -eq 0 ] || { echo "streams: $failures streams differ" >&2; exit 1; }
echo "streams: every block size gives the converter's bytes (ffmpeg's eac3_core with codecs=ac3)"
