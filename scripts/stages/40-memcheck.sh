#!/usr/bin/env bash
# The unit suite and the fuzz-corpus replays under valgrind memcheck, from a
# build without sanitizers: `ctest -T memcheck` on the "memcheck" preset,
# whose valgrind options make any invalid access, use of uninitialised memory
# or definitely, indirectly or possibly lost block fail its test (the tests
# release every handle record they create, so nothing at all may be left).
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="$root/build/memcheck"
export CMAKE_BUILD_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
export CTEST_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
cd "$root"
cmake --workflow --preset memcheck
rm -f "$build"/Testing/Temporary/MemoryChecker.*.log
status=0
# -T reads its settings from the build tree, so ctest is pointed there too.
ctest --preset memcheck --test-dir "$build" -T memcheck || status=$?
if [ $status -ne 0 ]; then
    # ctest names the failing tests above; these are valgrind's own reports.
    for log in "$build"/Testing/Temporary/MemoryChecker.*.log; do
        [ -s "$log" ] || continue
        grep -Eq 'ERROR SUMMARY: [1-9]|(definitely|indirectly|possibly) lost: [1-9]' "$log" ||
            continue
        echo "---- $log"
        cat "$log"
    done
fi
exit $status
