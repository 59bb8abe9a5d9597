#!/usr/bin/env bash
# Runs the autopkgtests of debian/tests/ against the packages that
# scripts/package.sh built for one architecture, installed in a fresh
# disposable root (build/chroot/test-<arch>, scripts/buildroot.sh) by
# autopkgtest with its null runner inside that root. Needs root.
#   bash scripts/autopkgtest.sh --arch amd64|arm64 [--debs DIR]
# DIR defaults to build/packages/<arch>/. Packages of a foreign architecture
# (arm64 here) run through qemu-user: their programs are reached through
# wrappers in /usr/local/bin of the root, and only the tests that run the
# installed programs apply (converter, play, elf-architecture); the others
# build native code against the packages.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
    echo "usage: autopkgtest.sh --arch amd64|arm64 [--debs DIR]" >&2
    exit 2
}
arch=""
debs=""
while [ $# -gt 0 ]; do
    case $1 in
    --arch | --debs)
        [ $# -ge 2 ] || usage
        [ "$1" = --arch ] && arch=$2 || debs=$2
        shift 2
        ;;
    *) usage ;;
    esac
done
case $arch in amd64 | arm64) ;; *) usage ;; esac
debs="$(realpath -m "${debs:-$root/build/packages/$arch}")"
compgen -G "$debs/*_$arch.deb" >/dev/null || {
    echo "autopkgtest: no $arch packages in $debs (bash scripts/package.sh --arch $arch)" >&2
    exit 1
}

# shellcheck source=scripts/buildroot.sh
. "$root/scripts/buildroot.sh"
buildroot_need_root autopkgtest
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
name="test-$arch"
dir="$buildroot_dir/$name"
log="$buildroot_dir/$name.log"
out="$root/build/packages/autopkgtest-$arch"
rm -rf "$out" "$log"
mkdir -p "$out"

start=$SECONDS
buildroot_create "$name"
tools=(autopkgtest)
tests=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    tools+=(qemu-user)
    tests=(--test-name converter --test-name play --test-name elf-architecture)
fi
buildroot_apt "$name" "$log" update
buildroot_apt "$name" "$log" install "${tools[@]}"
export_source "$dir/src/softrkv-$version"
mkdir -p "$dir/debs"
cp "$debs"/*_"$arch".deb "$dir/debs/"
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    # No binfmt_misc entry is assumed on this machine: the tests reach the
    # installed programs through these.
    for prog in softrkv; do
        printf '#!/bin/sh\nexec qemu-aarch64 -L / /usr/bin/%s "$@"\n' "$prog" \
            >"$dir/usr/local/bin/$prog"
        chmod 755 "$dir/usr/local/bin/$prog"
    done
fi
echo "autopkgtest: $arch root ready in $((SECONDS - start)) s (log: $log)"

start=$SECONDS
set +e
buildroot_run "$name" /bin/sh -c 'autopkgtest --output-dir /out "$@" /debs/*.deb \
    "/src/softrkv-$0/" -- null' "$version" "${tests[@]}" >"$out/log" 2>&1
rc=$?
set -e
cp -a "$dir/out/." "$out/" 2>/dev/null || true
# The summary: one line per test, "name PASS|FAIL|SKIP ...".
if [ -s "$out/summary" ]; then
    sed "s/^/autopkgtest: $arch: /" "$out/summary"
fi
echo "autopkgtest: $arch tests ran in $((SECONDS - start)) s (log: $out/log)"
# autopkgtest exits 0 when all passed, 2 when some were skipped and none
# failed.
if [ $rc -ne 0 ] && [ $rc -ne 2 ]; then
    tail -n 40 "$out/log"
    echo "autopkgtest: $arch: failed (exit $rc)" >&2
    exit 1
fi
