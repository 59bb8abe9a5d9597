#!/usr/bin/env bash
# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="$root/build/sanitize"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSOFTRKV_SANITIZE=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j "${SOFTRKV_JOBS:-2}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "${SOFTRKV_JOBS:-2}"
