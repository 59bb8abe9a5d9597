#!/usr/bin/env bash
# Pipe writes: a long E-AC-3 conversion to standard output read by `cat`,
# next to `dd bs=64K` of the same bytes (the converter's output, from the
# page cache) read by `cat`:
#   softrkv -q --format spdif -o - IN | cat >/dev/null
#   dd if=OUT.spdif bs=64K | cat >/dev/null
# Runs alternate A B A B (RUNS pairs, default 11, after one warm-up each);
# the line gives both medians and the median of the ratios pair by pair.
# The input (default twenty minutes of 5.1 E-AC-3 at 640 kbit/s, 880 MiB of
# bursts) is cached under build/; the bursts go to OUT_DIR (default
# build/bench-out) and are removed at the end.
#
# Usage: bench/pipe_vs_dd.sh [BUILD_DIR]
#   BUILD_DIR   where tools/softrkv was built (default build/performance)
#   SECONDS_OF_AUDIO=1200  RUNS=11  OUT_DIR=build/bench-out  (environment)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_OF_AUDIO="${SECONDS_OF_AUDIO:-1200}"
RUNS="${RUNS:-11}"
# shellcheck source=common.sh
source "$root/bench/common.sh"
bench_settings "$@"
out_dir="${OUT_DIR:-$root/build/bench-out}"
mkdir -p "$out_dir"
bursts="$out_dir/pipe-bench.spdif"
trap 'rm -f "$bursts"' EXIT

input="$cache/tone-5.1-640k-${seconds}s.eac3"
long_eac3 "$input"
"$softrkv" -q --no-progress -y --format spdif -o "$bursts" "$input"
"$softrkv" -q --no-progress --format spdif -o - "$input" | cmp -s - "$bursts" ||
    { echo "the piped output is not the file's" >&2; exit 1; }

to_pipe() { "$softrkv" -q --no-progress --format spdif -o - "$input" | cat >/dev/null; }
dd_pipe() { dd if="$bursts" bs=64K status=none | cat >/dev/null; }
read -r ta tb r < <(paired_runs "$runs" to_pipe dd_pipe)
printf 'pipe writes: %s s of E-AC-3, %s bytes of bursts through a pipe to cat, median of %s paired runs\n' \
    "$seconds" "$(stat -c %s "$bursts")" "$runs"
printf '%-34s %9s s\n' "softrkv -o - | cat" "$ta" "dd bs=64K | cat, same bytes" "$tb"
printf 'ratio softrkv/dd (pair by pair): %s\n' "$r"
