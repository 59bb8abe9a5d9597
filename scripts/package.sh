#!/usr/bin/env bash
# Builds the Debian packages (debian/) for one architecture into
# build/packages/<arch>/ and checks them with lintian (no error, no warning).
#   bash scripts/package.sh --arch amd64|arm64 [--check]
# arm64 is a cross build (dpkg-buildpackage -aarm64 -Pcross,nocheck). Builds
# are nocheck unless --check is given (amd64 only): the stages in
# scripts/stages/ test the same sources. Missing build dependencies are
# installed when run as root (for arm64 after `dpkg --add-architecture`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
    echo "usage: package.sh --arch amd64|arm64 [--check]" >&2
    exit 2
}
arch=""
check=0
while [ $# -gt 0 ]; do
    case $1 in
    --arch)
        [ $# -ge 2 ] || usage
        arch=$2
        shift 2
        ;;
    --arch=*)
        arch=${1#--arch=}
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

build_arch="$(dpkg --print-architecture)"
profiles=()
arch_args=()
if [ "$arch" != "$build_arch" ]; then
    [ $check -eq 0 ] || {
        echo "package: --check needs a native build ($build_arch)" >&2
        exit 2
    }
    profiles+=(cross)
    arch_args=(-a"$arch")
fi
[ $check -eq 1 ] || profiles+=(nocheck)

# Parts still to come are left out explicitly, never silently: without gst/
# the plugin package is not built; without a man page installed by the
# build, the converter's package goes without it.
if [ ! -f "$root/gst/CMakeLists.txt" ]; then
    profiles+=(pkg.softrkv.nogst)
fi
if ! grep -rqs --exclude-dir=build --exclude-dir=.git --exclude-dir=debian \
    --include=CMakeLists.txt --include='*.cmake' 'softrkv\.1' "$root"; then
    profiles+=(pkg.softrkv.noman)
fi
profile_list="$(
    IFS=,
    echo "${profiles[*]}"
)"
echo "package: $arch, profiles ${profile_list}"

out="$root/build/packages/$arch"
version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
src="$out/src/softrkv-$version"
rm -rf "$out"
mkdir -p "$src"

# ---- Build dependencies ---------------------------------------------------
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ "$arch" != "$build_arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "package: adding architecture $arch"
    "${as_root[@]}" dpkg --add-architecture "$arch"
    "${as_root[@]}" apt-get update -qq
fi
for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" >/dev/null || {
        echo "package: installing the packaging tools"
        DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq \
            --no-install-recommends dpkg-dev debhelper lintian
        break
    }
done
checkdeps=(dpkg-checkbuilddeps "${arch_args[@]}" -P"$profile_list" "$root/debian/control")
if ! "${checkdeps[@]}" 2>/dev/null; then
    echo "package: installing the build dependencies for $arch"
    # apt resolves the cross dependencies (crossbuild-essential-$arch, the
    # :$arch libraries) and swaps out -dev packages that cannot be
    # installed for two architectures at once.
    apt_log="$root/build/packages/apt-$arch.log"
    if ! DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get build-dep -y -qq \
        --no-install-recommends "${arch_args[@]}" -P"$profile_list" "$root" \
        >"$apt_log" 2>&1; then
        tail -n 30 "$apt_log"
        echo "package: could not install the build dependencies (log: $apt_log)" >&2
        exit 1
    fi
    echo "package: apt: $(grep -c '^Setting up ' "$apt_log" || true) packages set up (log: $apt_log)"
    "${checkdeps[@]}"
fi

# ---- Build in a copy, so nothing is written into the checkout ----------------
# The files git knows of (tracked or new, not ignored), as they are now.
(cd "$root" && git ls-files -z -co --exclude-standard) |
    (cd "$root" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
    tar -xf - -C "$src"

jobs="${SOFTRKV_JOBS:-$(nproc)}"
options="noddebs parallel=$jobs"
[ $check -eq 1 ] || options="nocheck $options"
log="$out/build.log"
echo "package: dpkg-buildpackage -b ${arch_args[*]} -P$profile_list (log: $log)"
if ! (cd "$src" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -b -us -uc \
    "${arch_args[@]}" -P"$profile_list") >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "package: build failed for $arch (full log: $log)" >&2
    exit 1
fi
mv "$out"/src/*.deb "$out"/src/*.buildinfo "$out"/src/*.changes "$out/"
echo "$profile_list" >"$out/profiles"

# ---- lintian ---------------------------------------------------------------
suppress=()
if [[ ",$profile_list," == *,pkg.softrkv.noman,* ]]; then
    # Only while the tree has no man page: the converter then lacks one.
    suppress=(--suppress-tags no-manual-page)
    echo "package: lintian: no-manual-page suppressed (no man page in this tree yet)"
fi
lintian_log="$out/lintian.log"
if ! lintian --fail-on error,warning --tag-display-limit 0 "${suppress[@]}" \
    "$out"/*.deb >"$lintian_log" 2>&1; then
    cat "$lintian_log"
    echo "package: lintian reports errors or warnings for $arch" >&2
    exit 1
fi
[ -s "$lintian_log" ] && sed 's/^/lintian: /' "$lintian_log"
for deb in "$out"/*.deb; do
    echo "package: $(basename "$deb")"
done
