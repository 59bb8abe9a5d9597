#!/usr/bin/env bash
# Installs what building and testing softrkv needs on Debian 12. The package
# lists live in scripts/packages/*.txt, one package per line.
#   bash scripts/setup.sh          every list: the tests, stages and packages
#   bash scripts/setup.sh tools    tools.txt only: what the library and the
#                                  softrkv tools need (scripts/demo.sh)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

case ${1-} in
"") lists=("$here"/packages/*.txt) ;;
tools) lists=("$here/packages/tools.txt") ;;
*)
    echo "usage: setup.sh [tools]" >&2
    exit 2
    ;;
esac
[ $# -le 1 ] || {
    echo "usage: setup.sh [tools]" >&2
    exit 2
}

mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | awk 'NF' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
