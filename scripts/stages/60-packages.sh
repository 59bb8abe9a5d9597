#!/usr/bin/env bash
# Debian packages for amd64 and arm64 (scripts/package.sh, nocheck builds:
# the stages before test the same sources). Checks that building them leaves
# this machine's package set as it was, that a second build of each from
# another directory and time zone gives the same bytes, what each package
# holds, the build date and commit id it records (the latter carried by the
# source package); that the amd64 source package, built in a fresh root as
# an unprivileged user with every test run and none skipped, gives the same
# packages byte for byte; then runs the autopkgtests of debian/tests/
# against the packages installed in a disposable root
# (scripts/autopkgtest.sh): the converter against ffmpeg (elementary streams
# and Matroska), softrkv play through alsa-lib onto a recording ALSA
# configuration, AArch64 code, pkg-config and find_package(softrkv)
# consumers, gst-inspect-1.0, a pipeline through the plugin against ffmpeg.
# Needs root (the builds and the tests run in roots under build/chroot).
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
# The .deb files of DIR whose namesakes in OTHER have other bytes (or are
# missing), by name, on one line: differing_debs DIR OTHER
differing_debs() {
    local deb differ=()
    for deb in "$1"/*.deb; do
        cmp -s "$deb" "$2/$(basename "$deb")" || differ+=("$(basename "$deb")")
    done
    echo "${differ[*]}"
}
timed() { # WHAT COMMAND...
    local start=$SECONDS rc=0
    "${@:2}" || rc=$?
    echo "60-packages: time: $1: $((SECONDS - start)) s"
    return $rc
}

changelog="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
[ "$changelog" = "$version" ] ||
    fail "debian/changelog is at $changelog, the project at $version"

dpkg_before="$(dpkg -l)"
for arch in amd64 arm64; do
    timed "package.sh --arch $arch" bash "$root/scripts/package.sh" --arch "$arch" ||
        fail "package.sh --arch $arch"
done
rm -rf "$work"
mkdir -p "$work"

# ---- Reproducible: a second build, elsewhere, later, gives the same bytes -------
for arch in amd64 arm64; do
    again="$root/build/packages/$arch-again"
    if timed "package.sh --arch $arch, again" sh -c 'exec "$@" >"$0" 2>&1' \
        "$work/again-$arch.log" env TZ=Asia/Tokyo LC_ALL=C.UTF-8 \
        bash "$root/scripts/package.sh" --arch "$arch" --out "$again"; then
        differ="$(differing_debs "$root/build/packages/$arch" "$again")"
        if [ -z "$differ" ]; then
            pass "$arch: a second build in another directory gives byte-identical packages"
        else
            fail "$arch: a second build gives other bytes for: $differ"
        fi
    else
        cat "$work/again-$arch.log"
        fail "$arch: second build"
    fi
done

# ---- What each package holds ----------------------------------------------
# Regular files and links, without the docs every package carries.
contents() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' |
        grep -Ev "^usr/share/doc/[^/]+/(changelog\.gz|copyright)$" | sort
}

expected() { # PACKAGE TRIPLET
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
        printf '%s\n' usr/bin/softrkv usr/share/softrkv/sample-eac3-5.1.eac3 \
            usr/share/man/man1/softrkv.1.gz
        ;;
    gstreamer1.0-softrkv)
        echo "$lib/gstreamer-1.0/libgstsoftrkv.so"
        ;;
    esac
}

for arch in amd64 arm64; do
    out="$root/build/packages/$arch"
    triplet="$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
    want_packages=(libsoftrkv2 libsoftrkv-dev softrkv gstreamer1.0-softrkv)
    failures_before=$failures
    got_packages="$(for d in "$out"/*.deb; do dpkg-deb -f "$d" Package; done | sort)"
    [ "$got_packages" = "$(printf '%s\n' "${want_packages[@]}" | sort)" ] ||
        fail "$arch: packages built: $(echo $got_packages), want ${want_packages[*]}"
    for pkg in "${want_packages[@]}"; do
        deb="$out/${pkg}_${version}_${arch}.deb"
        [ -f "$deb" ] || {
            fail "$arch: no $(basename "$deb")"
            continue
        }
        diff_out="$(diff <(expected "$pkg" "$triplet" | sort) <(contents "$deb"))" ||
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
    # No path of the build machine (nor of the build root) inside any
    # packaged file.
    leaked="$(grep -rlF -e "$root/build" -e "/build/$arch/softrkv-$version" "$work/$arch/root" || true)"
    [ -z "$leaked" ] || fail "$arch: build-tree paths in: $leaked"
    lib="$work/$arch/root/usr/lib/$triplet/libsoftrkv.so.$version"
    dynamic="$(readelf -d "$lib")"
    grep -Fq "Library soname: [libsoftrkv.so.$major]" <<<"$dynamic" ||
        fail "$arch: SONAME is not libsoftrkv.so.$major"
    grep -Fq "Shared library: [liblog.so.0]" <<<"$dynamic" ||
        fail "$arch: the library does not link the platform liblog"
    # libavformat is loaded only for a container, no DT_NEEDED: its
    # packages must still be among the converter's dependencies.
    depends="$(dpkg-deb -f "$out/softrkv_${version}_${arch}.deb" Depends 2>/dev/null || true)"
    for needed in libavformat libavcodec libavutil; do
        grep -Eq "(^|, )$needed[0-9]+ " <<<"$depends" ||
            fail "$arch: softrkv does not depend on $needed (Depends: $depends)"
    done
    # The symbols file: every exported name, nothing else.
    dpkg-deb --ctrl-tarfile "$out/libsoftrkv2_${version}_${arch}.deb" |
        tar -xOf - ./symbols >"$work/$arch/symbols"
    names() { sed -n 's/^ \([^@ ]*\)@Base .*/\1/p' "$1" | sort; }
    nm -D --defined-only "$lib" | awk '{print $3}' | sort >"$work/$arch/exports"
    [ -s "$work/$arch/exports" ] && diff <(names "$work/$arch/symbols") "$work/$arch/exports" >/dev/null ||
        fail "$arch: the symbols file does not list exactly the library's exports"
    [ "$(names "$work/$arch/symbols")" = "$(names "$root/debian/libsoftrkv2.symbols")" ] ||
        fail "$arch: packaged symbols differ from debian/libsoftrkv2.symbols"
    # softrkv play links alsa-lib, which the converter's package must name.
    depends="$(dpkg-deb -f "$out/softrkv_${version}_${arch}.deb" Depends)"
    grep -Eq '(^|, )libasound2( |,|$)' <<<"$depends" ||
        fail "$arch: softrkv does not depend on libasound2: $depends"
    # The plugin package's GStreamer fields (dh_gstscancodecs), which only a
    # native build can scan for: the element, and no Encoders or Decoders
    # (it neither encodes raw audio nor decodes AC-3, so the codec installer
    # must not offer it for either).
    if [ "$arch" = "$(dpkg --print-architecture)" ]; then
        plugin_deb="$out/gstreamer1.0-softrkv_${version}_${arch}.deb"
        [ "$(dpkg-deb -f "$plugin_deb" Gstreamer-Elements)" = softrkvpass ] &&
            [ -n "$(dpkg-deb -f "$plugin_deb" Gstreamer-Version)" ] &&
            [ -z "$(dpkg-deb -f "$plugin_deb" Gstreamer-Encoders Gstreamer-Decoders)" ] ||
            fail "$arch: gstreamer1.0-softrkv's GStreamer fields: want Gstreamer-Version and Gstreamer-Elements: softrkvpass, no Encoders or Decoders:"$'\n'"$(dpkg-deb -f "$plugin_deb")"
    fi
    if [ $failures -eq "$failures_before" ]; then
        pass "$arch: ${want_packages[*]} hold what they should; SONAME, liblog, symbols file, libavformat dependencies, softrkv's libasound2, the plugin's GStreamer fields"
    fi
done

# ---- The build date: debian/changelog's, in the banner's format -------------
sde="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)"
want_date="$(LC_ALL=C date -u -d "@$sde" '+ %a %d %b %Y %I:%M:%S %p UTC')"
for arch in amd64 arm64; do
    triplet="$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
    lib="$work/$arch/root/usr/lib/$triplet/libsoftrkv.so.$version"
    if grep -aqF "$want_date" "$lib"; then
        pass "$arch: the library's build time is the changelog's ($want_date)"
    else
        fail "$arch: the library does not record the changelog's date ($want_date):" \
            "$(strings "$lib" | grep ' UTC$' || true)"
    fi
done

# ---- The source package: what the build embeds travels inside it -------------
for arch in amd64 arm64; do
    out="$root/build/packages/$arch"
    dsc="$out/softrkv_$version.dsc"
    if [ ! -f "$dsc" ]; then
        fail "$arch: no $(basename "$dsc") beside the binaries"
        continue
    fi
    tarball="$out/$(awk '/^Files:/ { f = 1; next } f && NF == 3 { print $3; exit }' "$dsc")"
    info="$(tar -xOf "$tarball" "softrkv-$version/.softrkv-source" 2>/dev/null || true)"
    commit="$(git -C "$root" rev-parse --verify HEAD)"
    triplet="$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
    lib="$work/$arch/root/usr/lib/$triplet/libsoftrkv.so.$version"
    if [ "$(head -n 1 <<<"$info")" != "$commit" ]; then
        fail "$arch: $(basename "$tarball") does not carry the commit id $commit in .softrkv-source"
    elif ! grep -aqF "$commit" "$lib"; then
        fail "$arch: the library does not record the commit id $commit"
    else
        pass "$arch: $(basename "$dsc") carries the build information (commit $commit), which the library records"
    fi
done

# ---- A clean build of the source package, every test run -------------------------
# The amd64 source package in a fresh root holding only the buildd set
# and the Build-Depends (test tools included): dpkg-source -x, then
# dpkg-buildpackage -b -us -uc as an unprivileged user, the whole test
# suite run. No test may be skipped, and the packages must be package.sh's,
# byte for byte.
rebuild_from_source() {
    local arch=amd64 name=rebuild-amd64 uid=1000
    local dir="$buildroot_dir/$name" log="$work/rebuild-$arch.log"
    local apt_log="$buildroot_dir/$name.log" out="$root/build/packages/$arch"
    rm -f "$apt_log"
    buildroot_create "$name"
    mkdir -p "$dir/tmp/deps/debian"
    cp "$root/debian/control" "$dir/tmp/deps/debian/control"
    buildroot_apt "$name" "$apt_log" update
    buildroot_apt "$name" "$apt_log" build-dep /tmp/deps/
    echo "builder:x:$uid:$uid::/home/builder:/bin/sh" >>"$dir/etc/passwd"
    echo "builder:x:$uid:" >>"$dir/etc/group"
    mkdir -p "$dir/home/builder"
    cp "$out/softrkv_$version".* "$dir/home/builder/"
    chown -R "$uid:$uid" "$dir/home/builder"
    if ! buildroot_run "$name" setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        env HOME=/home/builder USER=builder LOGNAME=builder /bin/sh -euc '
        cd "$HOME"
        dpkg-source -x "softrkv_$0.dsc"
        cd "softrkv-$0"
        DEB_BUILD_OPTIONS="parallel=$1" dpkg-buildpackage -b -us -uc' \
        "$version" "${SOFTRKV_JOBS:-$(nproc)}" >"$log" 2>&1; then
        tail -n 60 "$log"
        fail "$arch: dpkg-buildpackage of the source package as an unprivileged user (log: $log)"
        return
    fi
    local summary skipped
    summary="$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [0-9]+' "$log" || true)"
    skipped="$(grep -E '\*\*\*Skipped|Not Run' "$log" || true)"
    if [ -z "$summary" ]; then
        fail "$arch: the clean build ran no test suite (log: $log)"
    elif [ -n "$skipped" ]; then
        fail "$arch: the clean build skipped tests:"$'\n'"$skipped"
    else
        pass "$arch: a clean build of the source package as an unprivileged user runs every test ($summary)"
    fi
    local differ
    differ="$(differing_debs "$out" "$dir/home/builder")"
    if [ -z "$differ" ]; then
        pass "$arch: dpkg-source -x and dpkg-buildpackage -b give package.sh's packages byte for byte"
    else
        fail "$arch: the build from the source package gives other bytes for: $differ"
    fi
}
# shellcheck source=scripts/buildroot.sh
. "$root/scripts/buildroot.sh"
buildroot_need_root 60-packages
timed "clean build of the source package" rebuild_from_source

# ---- autopkgtests, each architecture in a fresh root ---------------------------
for arch in amd64 arm64; do
    if timed "autopkgtest --arch $arch" bash "$root/scripts/autopkgtest.sh" --arch "$arch"; then
        pass "$arch: autopkgtests"
    else
        fail "$arch: autopkgtests"
    fi
done

# ---- This machine's packages are as they were ---------------------------------
if diff_out="$(diff <(echo "$dpkg_before") <(dpkg -l))"; then
    pass "dpkg -l unchanged by the package builds and tests"
else
    fail "dpkg -l changed:"$'\n'"$diff_out"
fi

if [ $failures -ne 0 ]; then
    echo "60-packages: $failures failures, $checks checks passed"
    exit 1
fi
echo "60-packages: all $checks checks passed"
