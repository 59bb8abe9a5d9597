#!/usr/bin/env bash
# Instructions per chunk, the library beside the floor that writes the same
# bytes and makes the same log calls (floor+log), for every stream kind and
# both modes: softrkv_chunk_calls under callgrind, which counts the same
# whatever else the machine does. The log host drops every line, so the
# counts hold the calls' argument setup but not what a real host's log
# costs (the timed bench has that).
#   bash bench/chunk_calls_vs_floor.sh [BUILD]     (default build/native)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native}"
calls="$build/bench/softrkv_chunk_calls"
chunks="${CHUNKS:-6000}"
[ -x "$calls" ] || {
    echo "no $calls (configure with -DSOFTRKV_BUILD_BENCHMARKS=ON)" >&2
    exit 1
}
command -v valgrind >/dev/null || {
    echo "valgrind not found" >&2
    exit 1
}

# Instructions per chunk inside the function TOGGLE: count KIND MODE WHO TOGGLE
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        --toggle-collect="$4" "$calls" "$1" "$2" "$chunks" "$3" 2>&1 |
        awk -v n="$chunks" '/Collected :/ { printf "%.0f", $4 / n }'
}

echo "instructions per chunk, $chunks chunks (callgrind)"
printf '%-10s %4s %8s %8s %8s %7s\n' stream mode ours floor flog /flog
for kind in ac3 eac3-6blk eac3-3blk eac3-2blk eac3-1blk; do
    for mode in 0 2; do
        ours=$(count "$kind" "$mode" ours ddp_decoder_process)
        floor=$(count "$kind" "$mode" floor '*floor_chunk*')
        flog=$(count "$kind" "$mode" floor+log '*floor_chunk*')
        printf '%-10s %4s %8s %8s %8s %7s\n' "$kind" "$mode" "$ours" "$floor" \
            "$flog" "$(awk -v a="$ours" -v b="$flog" 'BEGIN { printf "%.2f", a / b }')"
    done
done
