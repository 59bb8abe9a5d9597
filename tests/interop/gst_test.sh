#!/usr/bin/env bash
# The library's bursts against GStreamer's IEC 61937 payloader.
#   gst_test.sh PEER WORKDIR CODEC RATE [BSMOD]
# PEER is the gst_peer program, empty when GStreamer was not found: the test
# is then skipped (exit 77), never passed.
set -euo pipefail
peer=$1 work=$2 codec=$3 rate=$4 bsmod=${5:-}
if [ -z "$peer" ]; then
    echo "SKIPPED: GStreamer's IEC 61937 payloader not found (pkg-config" \
        "gstreamer-audio-1.0; Debian: libgstreamer-plugins-base1.0-dev," \
        "scripts/packages/gstreamer.txt)"
    exit 77
fi
command -v ffmpeg >/dev/null ||
    { echo "gst: ffmpeg not found: install Debian's ffmpeg" >&2; exit 1; }
mkdir -p "$work"
stream="$work/$codec-$rate${bsmod:+-bsmod$bsmod}.$codec"
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=2" \
    -ac 6 -c:a "$codec" -b:a 384k -f "$codec" "$stream"
"$peer" "$codec" "$rate" 6 "$stream" $bsmod
