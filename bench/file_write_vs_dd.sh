#!/usr/bin/env bash
# File writes: a long E-AC-3 conversion to a WAV file next to `dd bs=1M`
# writing a file of the same size:
#   softrkv -q -o OUT.wav IN.eac3      vs  dd if=/dev/zero of=OUT bs=1M ...
# Before each timed command a throw-away file of the same size is written
# and removed, so that both find the page cache in the same state (the first
# of two large writes in a row is otherwise the slower). Runs alternate
# A B A B (RUNS pairs, default 3); the line gives both medians and the
# median of the ratios pair by pair. The input (default two hours of 5.1
# E-AC-3 at 640 kbit/s) is cached under build/; the output goes to OUT_DIR
# (default build/bench-out) and is removed at the end.
#
# Usage: bench/file_write_vs_dd.sh [BUILD_DIR]
#   BUILD_DIR   where tools/softrkv was built (default build/performance)
#   SECONDS_OF_AUDIO=7200  RUNS=3  OUT_DIR=build/bench-out  (environment)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_OF_AUDIO="${SECONDS_OF_AUDIO:-7200}"
# shellcheck source=common.sh
source "$root/bench/common.sh"
bench_settings "$@"
out_dir="${OUT_DIR:-$root/build/bench-out}"
mkdir -p "$out_dir"
out="$out_dir/write-bench.wav"
scratch="$out_dir/write-bench.scratch"
trap 'rm -f "$out" "$scratch"' EXIT

input="$cache/tone-5.1-640k-${seconds}s.eac3"
long_eac3 "$input"
"$softrkv" -q --no-progress -y -o "$out" "$input"
bytes=$(stat -c %s "$out")

throw_away() {
    rm -f "$out" "$scratch"
    head -c "$bytes" /dev/zero >"$scratch"
    rm -f "$scratch"
}
# The throw-away write is outside the timed part: each timed function
# starts after it.
convert() { "$softrkv" -q --no-progress -y -o "$out" "$input"; }
dd_same() { dd if=/dev/zero of="$out" bs=1M count="$bytes" iflag=count_bytes status=none; }

ta=() tb=() r=()
for ((i = 0; i < runs; i++)); do
    throw_away
    t0=$(now); convert; t1=$(now)
    throw_away
    t2=$(now); dd_same; t3=$(now)
    ta+=("$(awk -v x="$t0" -v y="$t1" 'BEGIN { printf "%.4f", y - x }')")
    tb+=("$(awk -v x="$t2" -v y="$t3" 'BEGIN { printf "%.4f", y - x }')")
    r+=("$(awk -v a="${ta[-1]}" -v b="${tb[-1]}" 'BEGIN { printf "%.4f", a / b }')")
done
printf 'file writes: %s s of E-AC-3 to a %s-byte WAV in %s, median of %s paired runs\n' \
    "$seconds" "$bytes" "$out_dir" "$runs"
printf '%-34s %9s\n' "softrkv -o OUT.wav" "$(printf '%s\n' "${ta[@]}" | median) s"
printf '%-34s %9s\n' "dd bs=1M, same size" "$(printf '%s\n' "${tb[@]}" | median) s"
printf 'ratio softrkv/dd (pair by pair): %s\n' "$(printf '%s\n' "${r[@]}" | median)"
