#!/usr/bin/env bash
# softrkv(1) renders without a single groff warning.
#   man_page_test.sh PAGE
set -uo pipefail
page=$1
if ! command -v groff >/dev/null; then
    echo "man page: SKIPPED: groff not found (Debian's groff-base)"
    exit 77
fi
[ -s "$page" ] || { echo "man page: FAIL: $page missing" >&2; exit 1; }
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "man page: FAIL: groff warns:" >&2
    echo "$warnings" >&2
    exit 1
fi
grep -q '^\.TH SOFTRKV 1 .*softrkv [0-9]' "$page" || { echo "man page: FAIL: no version in .TH" >&2; exit 1; }
echo "man page: $(groff -man -Tutf8 "$page" 2>/dev/null | wc -l) lines, no warnings"
