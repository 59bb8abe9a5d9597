# Wall-clock timing for the bench scripts: `median_of_runs CMD...` runs the
# command $runs times and prints the median in seconds. Sourced.

# Wall-clock seconds of one run of the command.
time_once() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

median_of_runs() {
    local times=() i
    for ((i = 0; i < runs; i++)); do
        times+=("$(time_once "$@")")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 }
        END { if (NR % 2) print t[(NR + 1) / 2]; else print (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
