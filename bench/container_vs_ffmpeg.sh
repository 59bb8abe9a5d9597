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
build="${1:-$root/build/performance}"
softrkv="$build/tools/softrkv"
seconds="${SECONDS_OF_AUDIO:-3600}"
runs="${RUNS:-3}"
sink="${SINK:-/dev/null}"

[ -x "$softrkv" ] || { echo "no converter at $softrkv (build with tools on)" >&2; exit 1; }
"$softrkv" --version | grep -q 'containers through' ||
    { echo "$softrkv was built without libavformat" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg not found" >&2; exit 1; }

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
cache="$root/build/bench-data"
audio="$cache/tone-5.1-640k-${seconds}s.eac3"
input="$cache/tone-5.1-640k-${seconds}s.mkv"
mkdir -p "$cache"
if [ ! -s "$audio" ]; then
    echo "making $seconds s of E-AC-3 in $audio ..." >&2
    ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -af "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0" \
        -c:a eac3 -b:a 640k -f eac3 "$audio.part"
    mv "$audio.part" "$audio"
fi
if [ ! -s "$input" ]; then
    echo "muxing $input ..." >&2
    ff -f lavfi -i "testsrc=size=64x48:rate=1:duration=$seconds" -i "$audio" \
        -map 0 -map 1 -c:v mpeg4 -c:a copy -f matroska "$input.part"
    mv "$input.part" "$input"
fi

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

ours=$(median_of_runs "$softrkv" --format spdif -q --no-progress -y -o "$sink" "$input")
theirs=$(median_of_runs ffmpeg -hide_banner -loglevel error -nostdin -y \
    -i "$input" -map 0:a:0 -c copy -f spdif "$sink")

mib=$(awk -v n="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", n / 1048576 }')
printf 'input: %s (%s s of audio, %s MiB), sink %s, median of %s runs\n' \
    "$input" "$seconds" "$mib" "$sink" "$runs"
awk -v ours="$ours" -v theirs="$theirs" -v mib="$mib" 'BEGIN {
    printf "%-34s %8.3f s  %8.1f MiB/s\n", "softrkv --format spdif (mkv)", ours, mib / ours
    printf "%-34s %8.3f s  %8.1f MiB/s\n", "ffmpeg -map 0:a:0 -c copy -f spdif", theirs, mib / theirs
    printf "speed ratio softrkv/ffmpeg: %.2f\n", theirs / ours
}'
