#!/usr/bin/env bash
# Converter throughput on a long E-AC-3 stream against ffmpeg's own spdif
# muxer on the same file and into the same kind of sink:
#   softrkv --format spdif -o SINK IN
#   ffmpeg -i IN -c copy -f spdif SINK
# The input (default one hour of 5.1 E-AC-3 at 640 kbit/s, made by ffmpeg
# from a synthetic tone) is cached under build/. Each side runs RUNS times
# (default 3); the medians are compared.
#
# Usage: bench/converter_vs_ffmpeg.sh [BUILD_DIR]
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
command -v ffmpeg >/dev/null || { echo "ffmpeg not found" >&2; exit 1; }

cache="$root/build/bench-data"
input="$cache/tone-5.1-640k-${seconds}s.eac3"
if [ ! -s "$input" ]; then
    mkdir -p "$cache"
    echo "making $seconds s of E-AC-3 in $input ..." >&2
    ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
        -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -af "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0" \
        -c:a eac3 -b:a 640k -f eac3 "$input.part"
    mv "$input.part" "$input"
fi

# shellcheck source=timing.sh
source "$root/bench/timing.sh"

ours=$(median_of_runs "$softrkv" --format spdif -q --no-progress -y -o "$sink" "$input")
theirs=$(median_of_runs ffmpeg -hide_banner -loglevel error -nostdin -y \
    -i "$input" -c copy -f spdif "$sink")

mib=$(awk -v n="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", n / 1048576 }')
printf 'input: %s (%s s of audio, %s MiB), sink %s, median of %s runs\n' \
    "$input" "$seconds" "$mib" "$sink" "$runs"
awk -v ours="$ours" -v theirs="$theirs" -v mib="$mib" 'BEGIN {
    printf "%-28s %8.3f s  %8.1f MiB/s\n", "softrkv --format spdif", ours, mib / ours
    printf "%-28s %8.3f s  %8.1f MiB/s\n", "ffmpeg -c copy -f spdif", theirs, mib / theirs
    printf "throughput ratio softrkv/ffmpeg: %.2f\n", theirs / ours
}'
