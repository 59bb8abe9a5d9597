# What the converter-against-ffmpeg bench scripts share. Sourced after
# `root` is set, with the script's arguments:
#   bench_settings "$@"     build, softrkv, seconds, runs, sink from the
#                           arguments and environment; checks the tools
#   long_eac3 FILE          SECONDS_OF_AUDIO of 5.1 E-AC-3, 640 kbit/s,
#                           made once by ffmpeg and cached
#   median_of_runs CMD...   the median wall-clock seconds of $runs runs
#   report IN OURS_LABEL OURS THEIRS_LABEL THEIRS RATIO_LABEL
#   paired_runs N A B       shell functions A and B run in turn N times (after
#                           one warm-up each); prints "median_a median_b
#                           median_of_a/b" in seconds

bench_settings() {
    build="${1:-$root/build/performance}"
    softrkv="$build/tools/softrkv"
    seconds="${SECONDS_OF_AUDIO:-3600}"
    runs="${RUNS:-3}"
    sink="${SINK:-/dev/null}"
    cache="$root/build/bench-data"
    mkdir -p "$cache"
    [ -x "$softrkv" ] || { echo "no converter at $softrkv (build with tools on)" >&2; exit 1; }
    command -v ffmpeg >/dev/null || { echo "ffmpeg not found" >&2; exit 1; }
}

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

long_eac3() {
    [ -s "$1" ] && return 0
    echo "making $seconds s of E-AC-3 in $1 ..." >&2
    ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -af "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0" \
        -c:a eac3 -b:a 640k -f eac3 "$1.part"
    mv "$1.part" "$1"
}

report() {
    local mib
    mib=$(awk -v n="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", n / 1048576 }')
    printf 'input: %s (%s s of audio, %s MiB), sink %s, median of %s runs\n' \
        "$1" "$seconds" "$mib" "$sink" "$runs"
    awk -v a="$2" -v ours="$3" -v b="$4" -v theirs="$5" -v r="$6" -v mib="$mib" 'BEGIN {
        printf "%-34s %8.3f s  %8.1f MiB/s\n", a, ours, mib / ours
        printf "%-34s %8.3f s  %8.1f MiB/s\n", b, theirs, mib / theirs
        printf "%s: %.2f\n", r, theirs / ours
    }'
}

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

# Seconds now, without starting a process (bash 5).
now() { printf '%s\n' "${EPOCHREALTIME/,/.}"; }

median() {
    sort -g | awk '{ t[NR] = $1 }
        END { if (NR % 2) print t[(NR + 1) / 2]; else print (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# A B A B ...: each pair run back to back, so that a machine whose speed
# drifts moves both; the ratio is taken pair by pair.
paired_runs() {
    local n="$1" a="$2" b="$3" i t0 t1 t2 ta=() tb=() r=()
    "$a" >/dev/null 2>&1
    "$b" >/dev/null 2>&1
    for ((i = 0; i < n; i++)); do
        t0=$(now)
        "$a" >/dev/null 2>&1
        t1=$(now)
        "$b" >/dev/null 2>&1
        t2=$(now)
        ta+=("$(awk -v x="$t0" -v y="$t1" 'BEGIN { printf "%.6f", y - x }')")
        tb+=("$(awk -v x="$t1" -v y="$t2" 'BEGIN { printf "%.6f", y - x }')")
        r+=("$(awk -v a="${ta[-1]}" -v b="${tb[-1]}" 'BEGIN { printf "%.4f", a / b }')")
    done
    printf '%s %s %s\n' "$(printf '%s\n' "${ta[@]}" | median)" \
        "$(printf '%s\n' "${tb[@]}" | median)" "$(printf '%s\n' "${r[@]}" | median)"
}
