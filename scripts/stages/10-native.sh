#!/usr/bin/env bash
# Native build (benchmarks compiled, not run), warnings as errors, and the
# whole ctest suite: the "native" workflow preset.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
export CMAKE_BUILD_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
export CTEST_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
cd "$root"
cmake --workflow --preset native
