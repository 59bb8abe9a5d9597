#!/usr/bin/env bash
# Start-up: what a run on a short file costs next to `cat` of the same file,
# where the process start is nearly all of it:
#   softrkv -q -o SINK SHORT.eac3        vs  cat SHORT.eac3 > SINK
#   softrkv inspect CAPTURE.spdif        vs  cat CAPTURE.spdif > SINK
# SHORT.eac3 is the first FRAMES frames (default 10) of the packaged 5.1
# E-AC-3 sample, CAPTURE.spdif the converter's bursts of it. Runs alternate
# A B A B (RUNS pairs, default 41); each line gives both medians and the
# median of the ratios pair by pair.
#
# Usage: bench/startup_vs_cat.sh [BUILD_DIR]
#   BUILD_DIR   where tools/softrkv was built (default build/performance)
#   RUNS=41  FRAMES=10  SINK=/dev/null  (environment)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=common.sh
source "$root/bench/common.sh"
bench_settings "$@"
runs="${RUNS:-41}"
frames="${FRAMES:-10}"

# 5.1 E-AC-3 at 640 kbit/s: 2560-byte frames.
short="$cache/sample-${frames}-frames.eac3"
capture="$cache/sample-${frames}-frames.spdif"
head -c $((frames * 2560)) "$root/samples/sample-eac3-5.1.eac3" >"$short"
"$softrkv" -q --no-progress -y --format spdif -o "$capture" "$short"

convert() { "$softrkv" -q --no-progress -y --format spdif -o "$sink" "$short"; }
cat_short() { cat "$short" >"$sink"; }
inspect() { "$softrkv" inspect "$capture"; }
cat_capture() { cat "$capture" >"$sink"; }

printf 'start-up, median of %s paired runs (seconds)\n' "$runs"
printf '%-44s %9s %9s %7s\n' "command" "ours" "cat" "ratio"
read -r a b r < <(paired_runs "$runs" convert cat_short)
printf '%-44s %9.4f %9.4f %7.2f\n' "softrkv (${frames} frames, $(stat -c %s "$short") B)" "$a" "$b" "$r"
read -r a b r < <(paired_runs "$runs" inspect cat_capture)
printf '%-44s %9.4f %9.4f %7.2f\n' "softrkv inspect ($(stat -c %s "$capture") B)" "$a" "$b" "$r"
