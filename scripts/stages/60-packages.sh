#!/usr/bin/env bash
# Debian packages for amd64 and arm64 (scripts/package.sh, nocheck builds:
# the stages before test the same sources). Checks what each package holds,
# then uses the amd64 packages unpacked into a scratch root: the converter
# against ffmpeg, a pkg-config and a find_package(softrkv) consumer, and
# gst-inspect-1.0 on the plugin; the arm64 packages: AArch64 code, SONAME,
# symbols file, and the converter under qemu-user against ffmpeg.
set -euo pipefail
root="${SOFTRKV_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
work="$root/build/packages/check"
version="$(sed -n 's/^project(softrkv VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
major="${version%%.*}"
failures=0
checks=0

fail() {
    echo "60-packages: FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() {
    checks=$((checks + 1))
    echo "60-packages: ok: $*"
}

changelog="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
[ "$changelog" = "$version" ] ||
    fail "debian/changelog is at $changelog, the project at $version"

# arm64 first: its build dependencies may swap out -dev packages that cannot
# be installed for two architectures at once (libgstreamer-plugins-base1.0-dev),
# and the amd64 build puts the host's back for every other build.
for arch in arm64 amd64; do
    bash "$root/scripts/package.sh" --arch "$arch"
done
rm -rf "$work"
mkdir -p "$work"

# ---- What each package holds ----------------------------------------------
# Regular files and links, without the docs every package carries.
contents() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' |
        grep -Ev "^usr/share/doc/[^/]+/(changelog\.gz|copyright)$" | sort
}

expected() { # PACKAGE TRIPLET PROFILES
    local lib="usr/lib/$2"
    case $1 in
    libsoftrkv2)
        printf '%s\n' "$lib/libsoftrkv.so.$major" "$lib/libsoftrkv.so.$version" \
            usr/share/lintian/overrides/libsoftrkv2
        ;;
    libsoftrkv-dev)
        printf '%s\n' usr/include/softrkv.h "$lib/libsoftrkv.so" \
            "$lib/pkgconfig/softrkv.pc" \
            "$lib/cmake/softrkv/softrkvConfig.cmake" \
            "$lib/cmake/softrkv/softrkvConfigVersion.cmake" \
            "$lib/cmake/softrkv/softrkvTargets.cmake" \
            "$lib/cmake/softrkv/softrkvTargets-none.cmake"
        ;;
    softrkv)
        printf '%s\n' usr/bin/softrkv usr/share/softrkv/sample-eac3-5.1.eac3
        [[ ",$3," == *,pkg.softrkv.noman,* ]] || echo usr/share/man/man1/softrkv.1.gz
        ;;
    gstreamer1.0-softrkv)
        echo "$lib/gstreamer-1.0/libgstsoftrkv.so"
        ;;
    esac
}

for arch in amd64 arm64; do
    out="$root/build/packages/$arch"
    profiles="$(cat "$out/profiles")"
    triplet="$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
    want_packages=(libsoftrkv2 libsoftrkv-dev softrkv)
    if [[ ",$profiles," == *,pkg.softrkv.nogst,* ]]; then
        echo "60-packages: SKIPPED: gstreamer1.0-softrkv ($arch): no gst/ in this tree"
    else
        want_packages+=(gstreamer1.0-softrkv)
    fi
    got_packages="$(for d in "$out"/*.deb; do dpkg-deb -f "$d" Package; done | sort)"
    [ "$got_packages" = "$(printf '%s\n' "${want_packages[@]}" | sort)" ] ||
        fail "$arch: packages built: $(echo $got_packages), want ${want_packages[*]}"
    for pkg in "${want_packages[@]}"; do
        deb="$out/${pkg}_${version}_${arch}.deb"
        [ -f "$deb" ] || {
            fail "$arch: no $(basename "$deb")"
            continue
        }
        diff_out="$(diff <(expected "$pkg" "$triplet" "$profiles" | sort) <(contents "$deb"))" ||
            fail "$arch: $pkg holds other files (< missing, > extra):"$'\n'"$diff_out"
        mkdir -p "$work/$arch/root"
        dpkg-deb -x "$deb" "$work/$arch/root"
    done
    # No RUNPATH but the library's, naming the platform liblog's directory.
    while IFS= read -r -d '' f; do
        [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        runpath="$(readelf -d "$f" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')"
        [ -n "$runpath" ] || continue
        [ "$f" = "$work/$arch/root/usr/lib/$triplet/libsoftrkv.so.$version" ] &&
            [ "$runpath" = "/usr/lib/$triplet/android" ] && continue
        fail "$arch: ${f#"$work/$arch/root/"} carries RUNPATH $runpath"
    done < <(find "$work/$arch/root" -type f -print0)
    # No path of the build machine inside any packaged file.
    leaked="$(grep -rlF "$root/build" "$work/$arch/root" || true)"
    [ -z "$leaked" ] || fail "$arch: build-tree paths in: $leaked"
    lib="$work/$arch/root/usr/lib/$triplet/libsoftrkv.so.$version"
    dynamic="$(readelf -d "$lib")"
    grep -Fq "Library soname: [libsoftrkv.so.$major]" <<<"$dynamic" ||
        fail "$arch: SONAME is not libsoftrkv.so.$major"
    grep -Fq "Shared library: [liblog.so.0]" <<<"$dynamic" ||
        fail "$arch: the library does not link the platform liblog"
    # The symbols file: every exported name, nothing else.
    dpkg-deb --ctrl-tarfile "$out/libsoftrkv2_${version}_${arch}.deb" |
        tar -xOf - ./symbols >"$work/$arch/symbols"
    names() { sed -n 's/^ \([^@ ]*\)@Base .*/\1/p' "$1" | sort; }
    nm -D --defined-only "$lib" | awk '{print $3}' | sort >"$work/$arch/exports"
    [ -s "$work/$arch/exports" ] && diff <(names "$work/$arch/symbols") "$work/$arch/exports" >/dev/null ||
        fail "$arch: the symbols file does not list exactly the library's exports"
    [ "$(names "$work/$arch/symbols")" = "$(names "$root/debian/libsoftrkv2.symbols")" ] ||
        fail "$arch: packaged symbols differ from debian/libsoftrkv2.symbols"
    if [ $failures -eq 0 ]; then
        pass "$arch: ${want_packages[*]} hold what they should; SONAME, liblog, symbols file"
    fi
done

# ---- Streams and ffmpeg's output for them ------------------------------------
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
streams="$work/streams"
mkdir -p "$streams"
have_ffmpeg=1
command -v ffmpeg >/dev/null || have_ffmpeg=0
if [ $have_ffmpeg -eq 1 ]; then
    cp "$work/amd64/root/usr/share/softrkv/sample-eac3-5.1.eac3" "$streams/sample.raw"
    ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" -ac 6 \
        -c:a ac3 -b:a 384k -f ac3 "$streams/ac3.raw"
    for s in sample ac3; do
        ff -i "$streams/$s.raw" -c copy -f spdif "$streams/$s.ref"
    done
else
    echo "60-packages: SKIPPED: converter against ffmpeg (ffmpeg not installed)"
fi

# Ours must be ffmpeg's output, byte for byte, the last period included.
same_as_ffmpeg() { # WHAT OURS REF
    if ! cmp -s "$2" "$3"; then
        fail "$1: $(stat -c %s "$2") bytes, not ffmpeg's output ($(stat -c %s "$3") bytes)"
        return 1
    fi
}

convert_check() { # ARCH RUNNER...
    local arch=$1
    shift
    [ $have_ffmpeg -eq 1 ] || return 0
    local bin="$work/$arch/root/usr/bin/softrkv" ok=1 s
    for s in sample ac3; do
        if ! "$@" "$bin" -q --format spdif -o "$work/$arch/$s.spdif" "$streams/$s.raw"; then
            fail "$arch: packaged converter failed on $s.raw"
            ok=0
            continue
        fi
        same_as_ffmpeg "$arch $s" "$work/$arch/$s.spdif" "$streams/$s.ref" || ok=0
    done
    if [ $ok -eq 1 ]; then
        pass "$arch: packaged converter gives ffmpeg's output (packaged E-AC-3 sample, AC-3)"
    fi
}

# ---- amd64: the packages in use ----------------------------------------------
r="$work/amd64/root"
t="$(dpkg-architecture -aamd64 -qDEB_HOST_MULTIARCH 2>/dev/null)"
libdir="$r/usr/lib/$t"
convert_check amd64 env LD_LIBRARY_PATH="$libdir"

consumer="$root/tests/install/consumer"
if cflags="$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH= \
    PKG_CONFIG_SYSROOT_DIR="$r" pkg-config --cflags --libs softrkv)" &&
    cc -Wall -Wextra -Wpedantic -Werror "$consumer/consumer.c" $cflags \
        -o "$work/consumer-pc" &&
    LD_LIBRARY_PATH="$libdir" "$work/consumer-pc" 2>"$work/consumer-pc.log"; then
    pass "amd64: pkg-config consumer ($cflags)"
else
    cat "$work/consumer-pc.log" 2>/dev/null || true
    fail "amd64: pkg-config consumer"
fi
if cmake -S "$consumer" -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$r/usr" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$work/consumer-cmake.log" 2>&1 &&
    cmake --build "$work/consumer-cmake" >>"$work/consumer-cmake.log" 2>&1 &&
    grep -q "softrkv_DIR:PATH=$libdir/cmake/softrkv" "$work/consumer-cmake/CMakeCache.txt" &&
    LD_LIBRARY_PATH="$libdir" "$work/consumer-cmake/softrkv_consumer" 2>>"$work/consumer-cmake.log"; then
    pass "amd64: find_package(softrkv) consumer"
else
    cat "$work/consumer-cmake.log"
    fail "amd64: find_package(softrkv) consumer"
fi

# Only the packaged plugin is searched: its element must be found there.
element=softrkvpass
plugin="$libdir/gstreamer-1.0/libgstsoftrkv.so"
if [ ! -f "$plugin" ]; then
    echo "60-packages: SKIPPED: gst-inspect-1.0 (no plugin package built)"
elif ! command -v gst-inspect-1.0 >/dev/null; then
    echo "60-packages: SKIPPED: gst-inspect-1.0 not installed (gstreamer1.0-tools)"
elif info="$(GST_REGISTRY="$work/gst-registry.bin" GST_PLUGIN_SYSTEM_PATH_1_0= \
    GST_PLUGIN_PATH_1_0="$libdir/gstreamer-1.0" LD_LIBRARY_PATH="$libdir" \
    gst-inspect-1.0 "$element" 2>&1)" && grep -Fq "$plugin" <<<"$info"; then
    pass "amd64: gst-inspect-1.0 finds $element in the packaged plugin"
else
    echo "$info"
    fail "amd64: gst-inspect-1.0 does not find the packaged plugin"
fi

# ---- arm64: AArch64 code, run under qemu-user ---------------------------------
r="$work/arm64/root"
t="$(dpkg-architecture -aarm64 -qDEB_HOST_MULTIARCH 2>/dev/null)"
elfs=("$r/usr/lib/$t/libsoftrkv.so.$version" "$r/usr/bin/softrkv")
[ -f "$r/usr/lib/$t/gstreamer-1.0/libgstsoftrkv.so" ] &&
    elfs+=("$r/usr/lib/$t/gstreamer-1.0/libgstsoftrkv.so")
for f in "${elfs[@]}"; do
    readelf -h "$f" | grep -Eq 'Machine:[[:space:]]+AArch64' ||
        fail "arm64: ${f#"$r"/} is not AArch64 code"
done
pass "arm64: ${#elfs[@]} ELF files are AArch64"
# Debian's arm64 runtime (libc6:arm64 and the platform liblog, installed as
# build dependencies) serves the packaged programs.
convert_check arm64 qemu-aarch64 -L / -E LD_LIBRARY_PATH="$r/usr/lib/$t"

if [ $failures -ne 0 ]; then
    echo "60-packages: $failures failures, $checks checks passed"
    exit 1
fi
echo "60-packages: all $checks checks passed"
