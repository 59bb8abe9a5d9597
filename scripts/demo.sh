#!/usr/bin/env bash
# Builds the library and the softrkv tools alone (the CMake preset tools, in
# build/tools; no tests, no GStreamer plugin), then converts the sample in
# samples/ (three seconds of E-AC-3 5.1) to build/tools/sample.wav. Run again
# with nothing changed, it rebuilds nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/tools"
cd "$root"
cmake --preset tools >/dev/null
cmake --build --preset tools -j "$(nproc)"
"$build/tools/softrkv" -y -o "$build/sample.wav" "$@" \
    "$root/samples/sample-eac3-5.1.eac3"
