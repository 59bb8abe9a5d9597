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
# shellcheck source=common.sh
source "$root/bench/common.sh"
bench_settings "$@"

input="$cache/tone-5.1-640k-${seconds}s.eac3"
long_eac3 "$input"

ours=$(median_of_runs "$softrkv" --format spdif -q --no-progress -y -o "$sink" "$input")
theirs=$(median_of_runs ff -i "$input" -c copy -f spdif "$sink")
report "$input" "softrkv --format spdif" "$ours" "ffmpeg -c copy -f spdif" "$theirs" \
    "throughput ratio softrkv/ffmpeg"
