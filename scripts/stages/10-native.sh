#!/usr/bin/env bash
# Native build (benchmarks compiled, not run), warnings as errors, and the
# whole ctest suite.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="$root/build/native"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DSOFTRKV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "${SOFTRKV_JOBS:-2}"
ctest --test-dir "$build" --output-on-failure -j "${SOFTRKV_JOBS:-2}"
