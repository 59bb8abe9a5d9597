#!/usr/bin/env bash
# Builds the library and the converter, then converts the bundled sample.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/native"
cd "$root"
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
"$build/tools/softrkv" -o "$build/sample.wav" "$@"
