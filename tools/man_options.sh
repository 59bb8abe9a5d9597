#!/usr/bin/env bash
# The OPTIONS paragraphs of softrkv.1.in are made from the option tables:
# each lies between the lines
#   .\" BEGIN OPTIONS <command> (made by tools/man_options.sh; do not edit)
#   .\" END OPTIONS <command>
#   man_options.sh check  GENERATOR PAGE_IN [TOOL README]
#                                  the page holds what the tables say, and
#                                  --help and the README name every option
#   man_options.sh update GENERATOR PAGE_IN   rewrites those paragraphs
set -euo pipefail
mode=$1 gen=$2 page=$3
begin() { printf '.\\" BEGIN OPTIONS %s (made by tools/man_options.sh; do not edit)' "$1"; }
end() { printf '.\\" END OPTIONS %s' "$1"; }

# The page with the paragraphs of each command as the tables make them.
made() {
    local text
    text=$(cat "$page")
    local cmd
    for cmd in softrkv inspect play; do
        local b e
        b=$(begin "$cmd")
        e=$(end "$cmd")
        grep -qxF -- "$b" "$page" && grep -qxF -- "$e" "$page" || {
            echo "man_options: $page lacks the markers of $cmd" >&2
            return 1
        }
        # Through the environment: awk -v would take the backslashes as
        # escapes.
        text=$(B=$b E=$e RUN="$gen $cmd" awk '
            $0 == ENVIRON["B"] { print; while ((ENVIRON["RUN"] | getline line) > 0) print line; skip = 1; next }
            $0 == ENVIRON["E"] { skip = 0 }
            !skip { print }' <<<"$text")
    done
    printf '%s\n' "$text"
}

case $mode in
update)
    made >"$page.new"
    mv "$page.new" "$page"
    echo "man_options: $page updated"
    ;;
check)
    tool=${4:-} readme=${5:-}
    if ! diff -u "$page" <(made) >&2; then
        echo "man_options: FAIL: $page differs from the option tables;" \
            "run: cmake --build <dir> --target update-man-page" >&2
        exit 1
    fi
    if [ -n "$tool" ]; then
        # Every long option of the tables, in --help and in the README.
        for cmd in softrkv inspect play; do
            help=$("$tool" ${cmd/softrkv/} --help)
            for opt in $("$gen" "$cmd" | grep -oE '^\.BR? (\\-[a-zA-Z] ", " )?\\-\\-[a-z\\-]+' | grep -oE '\\-\\-[a-z\\-]+$' | sed 's/\\-/-/g'); do
                grep -qF -- "$opt" <<<"$help" || { echo "man_options: FAIL: $cmd --help lacks $opt" >&2; exit 1; }
                grep -qF -- "$opt" "$readme" || { echo "man_options: FAIL: the README lacks $cmd $opt" >&2; exit 1; }
            done
        done
    fi
    echo "man_options: $page holds the option tables' paragraphs"
    ;;
*)
    echo "usage: man_options.sh check|update GENERATOR PAGE_IN [TOOL README]" >&2
    exit 2
    ;;
esac
