#!/usr/bin/env bash
# Builds the library and the converter, then converts the bundled sample.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/native"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/tools/softrkv" ]; then
    "$build/tools/softrkv" -o "$build/sample.wav" "$@"
else
    echo "demo: library built at $build (converter not built yet)"
fi
