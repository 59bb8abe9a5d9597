#!/usr/bin/env bash
# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer:
# the "sanitize" workflow preset.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
export CMAKE_BUILD_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
export CTEST_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
cd "$root"
cmake --workflow --preset sanitize
