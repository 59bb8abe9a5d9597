#!/usr/bin/env bash
# Builds the library and the converter, then converts the sample in
# samples/ (three seconds of E-AC-3 5.1) to build/native/sample.wav.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/native"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/tools/softrkv" ]; then
    "$build/tools/softrkv" -y -o "$build/sample.wav" "$@" \
        "$root/samples/sample-eac3-5.1.eac3"
else
    echo "demo: library built at $build (converter not built yet)"
fi
