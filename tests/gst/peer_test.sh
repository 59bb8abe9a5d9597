#!/usr/bin/env bash
# The library's bursts against GStreamer's IEC 61937 payloader.
#   peer_test.sh PEER TOOL WORKDIR CODEC RATE [BSMOD]
# PEER is the gst_peer program, empty when GStreamer was not found: the test
# is then skipped (exit 77), never passed. TOOL (softrkv) then reads
# GStreamer's bursts back: every frame, well-formed (unless BSMOD patched the
# frames, which breaks their CRC).
set -euo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"
peer=$1 tool=$2 work=$3 codec=$4 rate=$5 bsmod=${6:-}
if [ -z "$peer" ]; then
    echo "SKIPPED: GStreamer's IEC 61937 payloader not found (pkg-config" \
        "gstreamer-audio-1.0; Debian: libgstreamer-plugins-base1.0-dev," \
        "scripts/packages/gstreamer.txt)"
    exit 77
fi
command -v ffmpeg >/dev/null ||
    { echo "SKIPPED: ffmpeg not found (it makes the test streams): install Debian's ffmpeg"; exit 77; }
mkdir -p "$work"
stream="$work/$codec-$rate${bsmod:+-bsmod$bsmod}.$codec"
tone "$codec" "$rate" 6 384k 2 "$stream"
"$peer" "$codec" "$rate" 6 "$stream" $bsmod
[ -n "$bsmod" ] && exit 0
"$tool" inspect -y --extract "$stream.gst.x" "$stream.gst.spdif" >"$stream.gst.report" ||
    { echo "gst: softrkv inspect finds GStreamer's bursts not well-formed:" >&2
      grep anomaly "$stream.gst.report" | head >&2; exit 1; }
cmp "$stream.gst.x" "$stream" ||
    { echo "gst: frames read back from GStreamer's bursts differ" >&2; exit 1; }
echo "gst: GStreamer's bursts read back: well-formed, every frame"
