#!/usr/bin/env bash
# AArch64 cross build (Debian's aarch64-linux-gnu toolchain), warnings as
# errors; unit, loader and install tests run under qemu-user through ctest
# (the "aarch64" workflow preset). Tests that need host programs (ffmpeg
# interop) are not built here, nor is softrkv play (SOFTRKV_TOOLS_ALSA=OFF):
# it would need alsa-lib's arm64 development files on this machine; the
# arm64 package builds it, and its autopkgtest plays through it.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="$root/build/aarch64"
export CMAKE_BUILD_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
export CTEST_PARALLEL_LEVEL="${SOFTRKV_JOBS:-2}"
cd "$root"
cmake --workflow --preset aarch64

# The library must be an AArch64 ELF carrying the interface's SONAME.
lib="$build/src/libsoftrkv.so"
header="$(readelf -h "$lib")"
dynamic="$(readelf -d "$lib")"
grep -Eq 'Machine:[[:space:]]+AArch64' <<<"$header" || {
    echo "30-aarch64: $lib is not an AArch64 ELF" >&2
    grep Machine <<<"$header" >&2
    exit 1
}
grep -Fq 'Library soname: [libsoftrkv.so.2]' <<<"$dynamic" || {
    echo "30-aarch64: $lib lacks SONAME libsoftrkv.so.2" >&2
    exit 1
}
echo "30-aarch64: $(readlink -f "$lib"): AArch64 ELF, SONAME libsoftrkv.so.2"
