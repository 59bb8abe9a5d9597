#!/usr/bin/env bash
# Builds the Debian packages (debian/) for one architecture and checks them
# with lintian (no error, no warning).
#   bash scripts/package.sh --arch amd64|arm64 [--check] [--out DIR]
# Packages go to DIR (default build/packages/<arch>/), beside the source
# package they are built from (softrkv_<version>.dsc and its tarball): a copy
# of the working tree (files git knows of, as they are now) that carries the
# checkout's build information in .softrkv-source, so that dpkg-source -x of
# it and dpkg-buildpackage -b -us -uc alone give these binaries again.
#
# Nothing here installs or removes a package on this machine: each build
# runs as root in a root of its own, build/chroot/build-<arch>
# (scripts/buildroot.sh), a Debian 12 buildd root with the build
# dependencies read from debian/control, so that the packages depend on the
# archive alone, not on what this machine has installed (a clean build of
# the source package elsewhere gives the same bytes). The cross build
# (arm64 here: -aarm64 -Pcross,nocheck) adds crossbuild-essential-<arch>.
# A root is kept between runs and made afresh when debian/control or the
# build profiles change.
# Builds are nocheck unless --check is given (native only): the stages in
# scripts/stages/ test the same sources.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
    echo "usage: package.sh --arch amd64|arm64 [--check] [--out DIR]" >&2
    exit 2
}
arch=""
check=0
out=""
while [ $# -gt 0 ]; do
    case $1 in
    --arch | --out)
        [ $# -ge 2 ] || usage
        [ "$1" = --arch ] && arch=$2 || out=$2
        shift 2
        ;;
    --arch=*)
        arch=${1#--arch=}
        shift
        ;;
    --out=*)
        out=${1#--out=}
        shift
        ;;
    --check)
        check=1
        shift
        ;;
    *) usage ;;
    esac
done
case $arch in amd64 | arm64) ;; *) usage ;; esac
out="$(realpath -m "${out:-$root/build/packages/$arch}")"

build_arch="$(dpkg --print-architecture)"
cross=0
[ "$arch" = "$build_arch" ] || cross=1
profiles=()
arch_args=()
if [ $cross -eq 1 ]; then
    [ $check -eq 0 ] || {
        echo "package: --check needs a native build ($build_arch)" >&2
        exit 2
    }
    profiles+=(cross)
    arch_args=(-a"$arch")
fi
[ $check -eq 1 ] || profiles+=(nocheck)
profile_list="$(
    IFS=,
    echo "${profiles[*]}"
)"
for tool in dpkg-source lintian; do
    command -v "$tool" >/dev/null || {
        echo "package: $tool is missing: run bash scripts/setup.sh" >&2
        exit 1
    }
done

version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
jobs="${SOFTRKV_JOBS:-$(nproc)}"
options="noddebs parallel=$jobs"
[ $check -eq 1 ] || options="nocheck $options"
log="$out/build.log"
rm -rf "$out"
mkdir -p "$out"

build_failed() {
    tail -n 60 "$log"
    echo "package: build failed for $arch (full log: $log)" >&2
    exit 1
}

# shellcheck source=scripts/buildroot.sh
. "$root/scripts/buildroot.sh"
buildroot_need_root package

# ---- The source package, and the tree the binaries are built in ------------
source_log="$out/source.log"
export_source "$out/src/softrkv-$version"
if ! (cd "$out/src" && dpkg-source -b "softrkv-$version") >"$source_log" 2>&1; then
    cat "$source_log"
    echo "package: dpkg-source -b failed (log: $source_log)" >&2
    exit 1
fi
mv "$out/src/softrkv_$version".* "$out/"
rm -rf "$out/src"
unpack_source() { # DIR
    mkdir -p "$(dirname "$1")"
    dpkg-source -x "$out/softrkv_$version.dsc" "$1" >>"$source_log" 2>&1 || {
        cat "$source_log"
        echo "package: dpkg-source -x failed (log: $source_log)" >&2
        exit 1
    }
}

# ---- The build, in a root of its own ----------------------------------------
name="build-$arch"
dir="$buildroot_dir/$name"
profile_args=()
[ -z "$profile_list" ] || profile_args=(-P"$profile_list")
buildroot_base
stamp="$(cat "$buildroot_dir/base.tar.stamp" "$root/debian/control" | sha256sum | cut -d' ' -f1) $arch $profile_list"
if [ "$(cat "$dir.stamp" 2>/dev/null)" != "$stamp" ]; then
    start=$SECONDS
    apt_log="$buildroot_dir/$name.log"
    echo "package: making the $arch build root $dir (log: $apt_log)"
    rm -f "$dir.stamp" "$apt_log"
    buildroot_create "$name"
    mkdir -p "$dir/tmp/deps/debian"
    cp "$root/debian/control" "$dir/tmp/deps/debian/control"
    buildroot_apt "$name" "$apt_log" update
    [ $cross -eq 0 ] ||
        buildroot_apt "$name" "$apt_log" install "crossbuild-essential-$arch"
    buildroot_apt "$name" "$apt_log" build-dep "${arch_args[@]}" \
        "${profile_args[@]}" /tmp/deps/
    echo "$stamp" >"$dir.stamp"
    echo "package: $arch build root made in $((SECONDS - start)) s"
fi
# Named after the output directory, so that builds for two of them (the
# reproducibility check) also run in two places.
in_root="/build/$(basename "$out")"
rm -rf "$dir/build"
unpack_source "$dir$in_root/softrkv-$version"
echo "package: $arch in $dir: dpkg-buildpackage -b -a$arch ${profile_args[*]} (log: $log)"
buildroot_run "$name" /bin/sh -c 'cd "$1" && \
    DEB_BUILD_OPTIONS="$2" dpkg-buildpackage -b -us -uc -a"$3" ${4:+-P"$4"}' \
    sh "$in_root/softrkv-$version" "$options" "$arch" "$profile_list" >"$log" 2>&1 || build_failed
mv "$dir$in_root"/*.deb "$dir$in_root"/*.buildinfo "$dir$in_root"/*.changes "$out/"

# ---- lintian ---------------------------------------------------------------
lintian_log="$out/lintian.log"
if ! lintian --fail-on error,warning --tag-display-limit 0 "$out"/*.dsc "$out"/*.deb \
    >"$lintian_log" 2>&1; then
    cat "$lintian_log"
    echo "package: lintian reports errors or warnings for $arch" >&2
    exit 1
fi
[ -s "$lintian_log" ] && sed 's/^/lintian: /' "$lintian_log"
for f in "$out"/*.dsc "$out"/*.deb; do
    echo "package: $(basename "$f")"
done
