# The source tree of a build, and disposable Debian 12 roots under build/chroot/, for the arm64 cross build
# and the autopkgtests: nothing they install touches this machine's packages.
# Sourced by scripts/package.sh and scripts/autopkgtest.sh; needs root
# (chroot, mounts) and mmdebstrap (scripts/packages/packaging.txt).
#
#   build/chroot/base.tar       mmdebstrap --variant=buildd (amd64, arm64
#                               known to dpkg), made once and kept
#   build/chroot/apt-archives/  downloaded .debs, shared by every root
#   build/chroot/<name>/        a root unpacked from base.tar
#
# SOFTRKV_DEBIAN_MIRROR overrides the archive (default deb.debian.org).

buildroot_dir="$root/build/chroot"
buildroot_mirror="${SOFTRKV_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
buildroot_security="${SOFTRKV_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}"

# A copy of the working tree (files git knows of, tracked or new, as they
# are now) in DIR, with the build information cmake/BuildInfo.cmake would read
# from git in the checkout, in .softrkv-source.
export_source() { # DIR
    mkdir -p "$1"
    (cd "$root" && git ls-files -z -co --exclude-standard) |
        (cd "$root" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
        tar -xf - -C "$1"
    {
        git -C "$root" rev-parse --verify HEAD
        git -C "$root" status --porcelain --untracked-files=no | wc -l
        echo "Date:   $(git -C "$root" log -1 --format=%ad --date=default)"
    } >"$1/.softrkv-source"
}

buildroot_need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$1: the build roots need root (chroot and mounts); run as root" >&2
        exit 1
    fi
    command -v mmdebstrap >/dev/null || {
        echo "$1: mmdebstrap is missing: run bash scripts/setup.sh" >&2
        exit 1
    }
}

# A root must have nothing mounted inside before it is deleted or replaced.
buildroot_remove() { # DIR
    local dir=$1
    [ -e "$dir" ] || return 0
    if awk -v d="$(readlink -f "$dir")/" '{ if (index($5 "/", d) == 1) found = 1 } END { exit !found }' \
        /proc/self/mountinfo; then
        echo "buildroot: $dir still has mounts; not removing it" >&2
        exit 1
    fi
    rm -rf --one-file-system "$dir"
}

# The base tarball, made when missing or made from other sources.
buildroot_base() {
    local base="$buildroot_dir/base.tar"
    local sources=(
        "deb $buildroot_mirror bookworm main"
        "deb $buildroot_mirror bookworm-updates main"
        "deb $buildroot_security bookworm-security main"
    )
    local args=(--variant=buildd --architectures=amd64,arm64 --format=tar bookworm)
    local stamp
    stamp="$(printf '%s\n' "${args[@]}" "${sources[@]}")"
    if [ -f "$base" ] && [ "$(cat "$base.stamp" 2>/dev/null)" = "$stamp" ]; then
        return 0
    fi
    mkdir -p "$buildroot_dir"
    rm -f "$base" "$base.stamp"
    local start=$SECONDS log="$buildroot_dir/base.log"
    echo "buildroot: making $base (mmdebstrap, log: $log)"
    if ! mmdebstrap "${args[@]}" "$base.tmp" "${sources[@]}" >"$log" 2>&1; then
        tail -n 30 "$log"
        echo "buildroot: mmdebstrap failed (log: $log)" >&2
        rm -f "$base.tmp"
        exit 1
    fi
    mv "$base.tmp" "$base"
    printf '%s\n' "$stamp" >"$base.stamp"
    echo "buildroot: base made in $((SECONDS - start)) s"
}

# A fresh root named NAME from the base tarball.
buildroot_create() { # NAME
    local dir="$buildroot_dir/$1"
    buildroot_base
    buildroot_remove "$dir"
    mkdir -p "$dir"
    tar --numeric-owner -xpf "$buildroot_dir/base.tar" -C "$dir"
}

# Runs COMMAND... as root inside the root NAME, in a mount namespace of its
# own: /proc, a private /dev/pts, /dev/shm and the shared apt archives are
# mounted for the command and vanish with it, whatever way it ends.
buildroot_run() { # NAME COMMAND...
    local dir="$buildroot_dir/$1"
    shift
    mkdir -p "$buildroot_dir/apt-archives/partial"
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
    unshare --mount --propagation private -- /bin/sh -euc '
        dir=$1
        shift
        mount -t proc proc "$dir/proc"
        mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts"
        mount -t tmpfs tmpfs "$dir/dev/shm"
        mount --bind "$0" "$dir/var/cache/apt/archives"
        exec chroot "$dir" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
    ' "$buildroot_dir/apt-archives" "$dir" "$@"
}

# apt-get inside NAME, quiet, its output kept in LOG (shown on failure).
buildroot_apt() { # NAME LOG APT-GET-ARGS...
    local name=$1 log=$2
    shift 2
    if ! buildroot_run "$name" apt-get -y -q -o Dpkg::Use-Pty=0 \
        --no-install-recommends "$@" >>"$log" 2>&1; then
        tail -n 30 "$log"
        echo "buildroot: apt-get $* failed in $name (log: $log)" >&2
        exit 1
    fi
}
