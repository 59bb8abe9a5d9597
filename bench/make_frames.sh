#!/usr/bin/env bash
# Regenerates the benchmark's frames in bench/data/ from a synthetic 5.1 tone:
# twelve AC-3 frames at 448 kbit/s and twelve six-block E-AC-3 frames at
# 640 kbit/s, 48 kHz. The one-block E-AC-3 frames are derived from the
# six-block ones inside the benchmark.
set -euo pipefail
data="$(cd "$(dirname "$0")" && pwd)/data"
mkdir -p "$data"
tone=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.384"
      -af "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0")
ffmpeg -hide_banner -loglevel error -y "${tone[@]}" -c:a ac3 -b:a 448k \
    -f ac3 "$data/tone-5.1-448k.ac3"
ffmpeg -hide_banner -loglevel error -y "${tone[@]}" -c:a eac3 -b:a 640k \
    -f eac3 "$data/tone-5.1-640k.eac3"
ls -l "$data"
