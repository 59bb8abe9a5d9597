#!/usr/bin/env bash
# The whole unit suite and the fuzz-corpus replays under valgrind memcheck,
# from a build without sanitizers. Any invalid access, use of uninitialised
# memory or leaked block fails the stage: the tests release every handle
# record they create, so nothing at all may be left.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="$root/build/valgrind"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j "${SOFTRKV_JOBS:-2}" \
    --target softrkv_unit_tests decoder_fuzz_replay engine_fuzz_replay \
    inspect_fuzz_replay

memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite,indirect,possible
    --errors-for-leak-kinds=definite,indirect,possible
    --track-origins=yes --num-callers=40)

status=0
run() {
    local name="$1"
    shift
    local log="$build/memcheck-$name.log"
    echo "valgrind: $name"
    if "${memcheck[@]}" --log-file="$log" "$@" >"$build/output-$name.log" 2>&1; then
        echo "valgrind: $name clean ($(grep -E 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //'))"
    else
        status=1
        echo "valgrind: $name FAILED"
        tail -n 30 "$build/output-$name.log"
        cat "$log"
    fi
    grep -E 'PASSED|FAILED|inputs replayed' "$build/output-$name.log" |
        sed 's/^/      /' || true
    grep -E 'in use at exit|definitely lost|indirectly lost|possibly lost' "$log" |
        sed 's/^==[0-9]*== /      /' || true
}

run unit "$build/tests/softrkv_unit_tests" --gtest_brief=1
for target in decoder_fuzz engine_fuzz inspect_fuzz; do
    run "$target-replay" "$build/tests/fuzz-regression/${target}_replay" \
        "$root/fuzz/corpus/$target" "$root/tests/fuzz-regression/inputs/$target"
done
exit $status
