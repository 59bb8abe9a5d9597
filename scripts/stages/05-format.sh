#!/usr/bin/env bash
# Every C and C++ source follows the committed .clang-format.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$root"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "05-format: ${#files[@]} files follow .clang-format"
