# Shell functions for the test scripts; each sources this file first:
#   . "${BASH_SOURCE%/*}/../support/functions.sh"

# Counted checks: `ok` counts one that held, `bad` says which did not.
failures=0
checks=0
bad() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
ok() { checks=$((checks + 1)); }

# run_checked NAME WANT_EXIT COMMAND...: stdout to NAME.out, stderr to
# NAME.err, standard input empty; counted against the exit status.
run_checked() {
    local name=$1 want=$2
    shift 2
    "$@" >"$name.out" 2>"$name.err" </dev/null
    local got=$?
    if [ "$got" -ne "$want" ]; then
        bad "$name: exit $got, want $want: $(head -c 400 "$name.err")"
        return 1
    fi
    ok
}
expect_err() { # NAME TEXT: NAME.err holds TEXT
    grep -qF -- "$2" "$1.err" && ok || bad "$1: stderr lacks '$2': $(head -c 400 "$1.err")"
}

# stops_within SECONDS PID NAME: PID, a child of this shell, ends within
# SECONDS of a stop; one still running then is reported and killed. Its exit
# status in $got.
stops_within() {
    for _ in $(seq $(($1 * 20))); do
        kill -0 "$2" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$2" 2>/dev/null; then
        bad "$3: still running $1 s after the signal"
        kill -KILL "$2"
    fi
    wait "$2"
    got=$?
}

# same_as_converter NAME INPUT [ARGS]: what softrkv play put out after the
# lead-in (NAME.data) is the converter's --format spdif output; $tool is the
# softrkv program.
same_as_converter() {
    local name=$1 input=$2
    shift 2
    "$tool" -q -y --format spdif "$@" -o "$name.spdif" "$input" ||
        { bad "$name: the converter failed"; return; }
    cmp -s "$name.data" "$name.spdif" && ok ||
        bad "$name: played data differ from the converter's output ($(size "$name.data") vs $(size "$name.spdif") bytes)"
}

size() { stat -c %s "$1"; }
u32() { od -A n -t u4 -j "$2" -N 4 "$1" | tr -d ' '; } # FILE OFFSET

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# A 440 Hz tone encoded by ffmpeg as an elementary stream.
tone() { # CODEC RATE CHANNELS BITRATE SECONDS OUT
    ff -f lavfi -i "sine=frequency=440:sample_rate=$2:duration=$5" -ac "$3" \
        -c:a "$1" -b:a "$4" -f "$1" "$6"
}
# The tone for a stream named CODEC-RATE-CHANNELS (ac3-44100-2,
# eac3-48000-6): 192 kbit/s in stereo, 384 kbit/s with more channels.
named_tone() { # NAME SECONDS OUT
    local codec rate channels bitrate=192k
    IFS=- read -r codec rate channels <<<"$1"
    [ "$channels" = 2 ] || bitrate=384k
    tone "$codec" "$rate" "$channels" "$bitrate" "$2" "$3"
}
