#!/usr/bin/env bash
# Batches: INPUTS one-minute E-AC-3 files (default 8) converted with
# --output-dir, first -j 4 against -j 1, then -j N against N single runs
# started by `xargs -P N` (N: CORES, default the online CPUs, at most 16):
#   softrkv -q -j 4 --output-dir OUT IN...   vs  softrkv -q -j 1 ...
#   softrkv -q -j N --output-dir OUT IN...   vs  xargs -P N softrkv -q -o ...
# Each pair runs back to back (RUNS pairs, default 9, after one warm-up
# each), the outputs removed before each run, outside the timed part; each
# line gives both medians and the median of the ratios pair by pair. The inputs (copies of one
# minute of 5.1 E-AC-3 at 640 kbit/s) are cached under build/; the outputs
# go to OUT_DIR (default build/bench-out/jobs) and are removed at the end.
#
# Usage: bench/jobs_vs_single.sh [BUILD_DIR]
#   BUILD_DIR   where tools/softrkv was built (default build/performance)
#   INPUTS=8  CORES=...  RUNS=9  OUT_DIR=build/bench-out/jobs  (environment)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_OF_AUDIO=60
RUNS="${RUNS:-9}"
# shellcheck source=common.sh
source "$root/bench/common.sh"
bench_settings "$@"
inputs="${INPUTS:-8}"
cores="${CORES:-$(getconf _NPROCESSORS_ONLN)}"
[ "$cores" -le 16 ] || cores=16
out="${OUT_DIR:-$root/build/bench-out/jobs}"
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT

one="$cache/tone-5.1-640k-60s.eac3"
long_eac3 "$one"
files=()
for ((i = 0; i < inputs; i++)); do
    f="$cache/batch-$i.eac3"
    [ -s "$f" ] || cp "$one" "$f"
    files+=("$f")
done

clean() { rm -f "$out"/*.wav; }
jobs_4() { "$softrkv" -q -j 4 --output-dir "$out" "${files[@]}"; }
jobs_1() { "$softrkv" -q -j 1 --output-dir "$out" "${files[@]}"; }
jobs_n() { "$softrkv" -q -j "$cores" --output-dir "$out" "${files[@]}"; }
xargs_n() {
    local f
    for f in "${files[@]}"; do
        printf -- '-o\0%s\0%s\0' "$out/$(basename "$f" .eac3).wav" "$f"
    done | xargs -0 -n 3 -P "$cores" "$softrkv" -q
}
# A B A B, each after removing the outputs (which is not timed).
paired() {
    local a="$1" b="$2" i t0 t1 t2 t3 ta=() tb=() r=()
    clean && "$a" && clean && "$b"
    for ((i = 0; i < runs; i++)); do
        clean; t0=$(now); "$a"; t1=$(now)
        clean; t2=$(now); "$b"; t3=$(now)
        ta+=("$(awk -v x="$t0" -v y="$t1" 'BEGIN { printf "%.6f", y - x }')")
        tb+=("$(awk -v x="$t2" -v y="$t3" 'BEGIN { printf "%.6f", y - x }')")
        r+=("$(awk -v a="${ta[-1]}" -v b="${tb[-1]}" 'BEGIN { printf "%.4f", a / b }')")
    done
    printf '%s %s %s\n' "$(printf '%s\n' "${ta[@]}" | median)" \
        "$(printf '%s\n' "${tb[@]}" | median)" "$(printf '%s\n' "${r[@]}" | median)"
}

clean
jobs_n
for f in "${files[@]}"; do
    "$softrkv" -q -y -o "$out/single.wav" "$f"
    cmp -s "$out/single.wav" "$out/$(basename "$f" .eac3).wav" ||
        { echo "$f: the batch's output is not a single run's" >&2; exit 1; }
done

printf 'batches: %s inputs of %s s of E-AC-3 (%s bytes of WAV each) into %s, median of %s paired runs, %s online CPUs\n' \
    "$inputs" "$seconds" "$(stat -c %s "$out/single.wav")" "$out" "$runs" "$(getconf _NPROCESSORS_ONLN)"
read -r ta tb r < <(paired jobs_4 jobs_1)
printf '%-34s %9s s\n' "softrkv -j 4" "$ta" "softrkv -j 1" "$tb"
printf 'ratio -j 4 / -j 1 (pair by pair): %s\n' "$r"
read -r ta tb r < <(paired jobs_n xargs_n)
printf '%-34s %9s s\n' "softrkv -j $cores" "$ta" "xargs -P $cores of single runs" "$tb"
printf 'ratio -j %s / xargs -P %s (pair by pair): %s\n' "$cores" "$cores" "$r"
