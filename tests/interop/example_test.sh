#!/usr/bin/env bash
# examples/passthrough.c gives what the converter gives, quietly: its own
# __android_log_print keeps the banner off stderr.
#   example_test.sh EXAMPLE TOOL SAMPLE WORKDIR
set -uo pipefail
example=$1
tool=$2
sample=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "example: FAIL: $*" >&2
    exit 1
}
"$example" "$sample" "$work/example.spdif" 2>"$work/example.err" ||
    fail "exit $?: $(cat "$work/example.err")"
[ -s "$work/example.err" ] && fail "the example printed: $(head -c 300 "$work/example.err")"
"$tool" -q --format spdif -o "$work/tool.spdif" "$sample" || fail "converter failed"
cmp "$work/example.spdif" "$work/tool.spdif" || fail "output differs from the converter's"
"$example" 2>/dev/null
[ $? -eq 2 ] || fail "no usage error without arguments"
echo "example: $(stat -c %s "$work/example.spdif") bytes, as the converter writes them"
