#!/usr/bin/env bash
# Container conversion against ffmpeg on the same Matroska file and into the
# same sink:
#   softrkv --format spdif -o SINK IN.mkv
#   ffmpeg -i IN.mkv -map 0:a:0 -c copy -f spdif SINK
# The input (default one hour of 5.1 E-AC-3 at 640 kbit/s beside a small
# video track, made by ffmpeg from synthetic sources) is cached under build/.
# Each side runs RUNS times (default 3); the medians are compared.
#
# Usage: bench/container_vs_ffmpeg.sh [BUILD_DIR]
#   BUILD_DIR   where tools/softrkv was built (default build/performance)
#   SECONDS_OF_AUDIO=3600  RUNS=3  SINK=/dev/null  (environment)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=common.sh
source "$root/bench/common.sh"
bench_settings "$@"
"$softrkv" --version | grep -q 'containers through' ||
    { echo "$softrkv was built without libavformat" >&2; exit 1; }

audio="$cache/tone-5.1-640k-${seconds}s.eac3"
input="$cache/tone-5.1-640k-${seconds}s.mkv"
long_eac3 "$audio"
if [ ! -s "$input" ]; then
    echo "muxing $input ..." >&2
    ff -f lavfi -i "testsrc=size=64x48:rate=1:duration=$seconds" -i "$audio" \
        -map 0 -map 1 -c:v mpeg4 -c:a copy -f matroska "$input.part"
    mv "$input.part" "$input"
fi

ours=$(median_of_runs "$softrkv" --format spdif -q --no-progress -y -o "$sink" "$input")
theirs=$(median_of_runs ff -i "$input" -map 0:a:0 -c copy -f spdif "$sink")
report "$input" "softrkv --format spdif (mkv)" "$ours" \
    "ffmpeg -map 0:a:0 -c copy -f spdif" "$theirs" "speed ratio softrkv/ffmpeg"
