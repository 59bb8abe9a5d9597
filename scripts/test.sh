#!/usr/bin/env bash
# Builds and runs every test: each stage in scripts/stages/ in name order.
# All stages run; the script fails if any of them failed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export SOFTRKV_ROOT="$(cd "$here/.." && pwd)"
export SOFTRKV_JOBS="${SOFTRKV_JOBS:-$(nproc)}"

# Each stage's output is also kept in build/stage-logs/, so that the summary
# can repeat why a stage failed where a reader of the last lines sees it.
logs="$SOFTRKV_ROOT/build/stage-logs"
mkdir -p "$logs"

failed=()
for stage in "$here"/stages/*.sh; do
    name="$(basename "$stage" .sh)"
    echo "==== stage $name ===="
    if ! bash "$stage" 2>&1 | tee "$logs/$name.log"; then
        failed+=("$name")
    fi
done

echo "==== summary ===="
if [ ${#failed[@]} -ne 0 ]; then
    for name in "${failed[@]}"; do
        echo "---- why $name failed (from $logs/$name.log) ----"
        grep -E 'FAIL|Failed|\*\*\*|[Ee]rror:|not ok' "$logs/$name.log" | tail -n 40
    done
    echo "FAILED stages: ${failed[*]}"
    exit 1
fi
echo "all stages passed"
