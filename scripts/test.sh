#!/usr/bin/env bash
# Builds and runs every test: each stage in scripts/stages/ in name order.
# All stages run; the script fails if any of them failed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export SOFTRKV_ROOT="$(cd "$here/.." && pwd)"
export SOFTRKV_JOBS="${SOFTRKV_JOBS:-$(nproc)}"

failed=()
for stage in "$here"/stages/*.sh; do
    name="$(basename "$stage" .sh)"
    echo "==== stage $name ===="
    if ! bash "$stage"; then
        failed+=("$name")
    fi
done

echo "==== summary ===="
if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED stages: ${failed[*]}"
    exit 1
fi
echo "all stages passed"
