#!/usr/bin/env bash
# libFuzzer targets (clang, AddressSanitizer + UBSan; the "fuzz" workflow
# preset), each run for a bounded time on a scratch copy of its seed corpus.
# Any finding (crash, violated invariant, leak, timeout) fails the stage; it
# stays in the build tree under build/fuzz/run/<target>/findings/, its path
# printed. Copied into tests/fuzz-regression/inputs/<target>/ by hand, it is
# replayed by ctest in every build.
# SOFTRKV_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="$root/build/fuzz"
seconds="${SOFTRKV_FUZZ_SECONDS:-60}"
targets=(decoder_fuzz engine_fuzz inspect_fuzz)

export CMAKE_BUILD_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
mkdir -p "$build"
(cd "$root" && cmake --workflow --preset fuzz) >"$build/workflow.log" 2>&1 || {
    cat "$build/workflow.log"
    exit 1
}

# All targets at once, each in its own scratch directory.
pids=()
for target in "${targets[@]}"; do
    work="$build/run/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
    echo "fuzz: $target for ${seconds}s on $(ls "$work/corpus" | wc -l) seeds"
    (
        cd "$work"
        exec "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1
    ) &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    work="$build/run/$target"
    rc=0
    wait "${pids[$i]}" || rc=$?
    done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -1 || true)"
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")"
    echo "fuzz: $target exit $rc, ${execs:-?} runs, corpus $(ls "$work/corpus" | wc -l) inputs"
    [ -n "$done_line" ] && echo "      $done_line"
    findings=("$work"/findings/*)
    if [ $rc -ne 0 ] || [ -e "${findings[0]}" ]; then
        failed=1
        echo "fuzz: $target FOUND A FAULT:"
        # The report itself, then how the run ended.
        grep -n -m1 -E 'ERROR: |runtime error|invariant violated|deadly signal|timeout' \
            "$work/log" | cut -d: -f1 | while read -r first; do
            sed -n "${first},$((first + 40))p" "$work/log"
        done
        echo "      ..."
        tail -n 12 "$work/log"
        for f in "${findings[@]}"; do
            [ -e "$f" ] || continue
            echo "fuzz: finding $f"
            echo "      base64: $(base64 -w0 "$f" | head -c 2000)"
        done
    fi
done
if [ $failed -ne 0 ]; then
    echo "fuzz: findings above; replay with build/fuzz/fuzz/<target> <file>, keep"
    echo "      one for ctest in tests/fuzz-regression/inputs/<target>/"
    exit 1
fi
echo "fuzz: no findings"
