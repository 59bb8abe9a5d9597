#!/usr/bin/env bash
# Containers against FFmpeg as a black-box peer: files muxed by ffmpeg, our
# conversion of a track against `ffmpeg -map 0:a:N -c copy -f spdif`.
#   containers.sh make DIR MAKE_CORE_DEPENDENT   make the files and references
#   containers.sh check DIR CASE TOOL            one case
set -euo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"

fail() {
    echo "containers: $*" >&2
    exit 1
}
skip() {
    echo "containers: SKIPPED: $*"
    exit 77
}
for peer in ffmpeg ffprobe; do
    command -v "$peer" >/dev/null ||
        skip "$peer not found (Debian's ffmpeg, scripts/packages/interop.txt)"
done

ref() { # FILE AUDIO_INDEX OUT
    ff -i "$1" -map "0:a:$2" -c copy -f spdif "$3"
}

make_files() {
    local dir=$1 make_core_dependent=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    cd "$dir"
    tone ac3 48000 6 448k 3 a51.ac3
    tone eac3 48000 2 192k 3 e20.eac3
    tone eac3 48000 6 384k 3 e51.eac3
    ff -f lavfi -i "sine=frequency=300:sample_rate=48000:duration=3" -ac 2 -c:a libopus opus.ogg
    ff -f lavfi -i "sine=frequency=300:sample_rate=48000:duration=3" -c:a aac aac.m4a
    # Video, AC-3 5.1 and E-AC-3 stereo, with languages; the first the
    # default, the second with a title.
    ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=3" -i a51.ac3 -i e20.eac3 \
        -map 0 -map 1 -map 2 -c:v mpeg4 -c:a copy \
        -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre \
        -metadata:s:a:1 "title=Director's comments" \
        -disposition:a:0 default -disposition:a:1 0 video.mkv
    ff -i opus.ogg -i a51.ac3 -map 0 -map 1 -c copy opus-first.mkv
    ff -i e51.eac3 -c copy eac3.mp4
    # Broadcast carriage: ATSC (System A, the default) and DVB (System B).
    ff -i a51.ac3 -i e20.eac3 -map 0 -map 1 -c copy -f mpegts atsc.ts
    ff -i a51.ac3 -i e20.eac3 -map 0 -map 1 -c copy -f mpegts -mpegts_flags system_b dvb.ts
    # AC-3 cores with E-AC-3 dependent frames: each packet holds two frames.
    "$make_core_dependent" core-dependent.ac3 40
    ff -f eac3 -i core-dependent.ac3 -c copy core-dependent.mp4
    ff -f eac3 -i core-dependent.ac3 -c copy -f mpegts core-dependent.ts
    # No AC-3 or E-AC-3 track at all.
    ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=1" -i opus.ogg -map 0 -map 1 \
        -c:v mpeg4 -c:a copy no-ac3.mkv
    cp aac.m4a no-ac3.mp4
    # Cut short: within the stream, and within the header.
    head -c $(($(size video.mkv) * 3 / 5)) video.mkv >cut.mkv
    head -c 100 video.mkv >cut-header.mkv
    # A capture that ends in junk (no sync byte for the demuxer to find) or
    # in part of a packet.
    { cat atsc.ts; head -c 70000 /dev/zero | tr '\0' '\377'; } >junk.ts
    { cat atsc.ts; head -c 100 atsc.ts; } >part.ts

    ref video.mkv 0 video.mkv.a0.spdif
    ref video.mkv 1 video.mkv.a1.spdif
    ref opus-first.mkv 1 opus-first.mkv.a1.spdif
    ref eac3.mp4 0 eac3.mp4.a0.spdif
    for ts in atsc dvb; do
        ref $ts.ts 0 $ts.ts.a0.spdif
        ref $ts.ts 1 $ts.ts.a1.spdif
    done
    # The AC-3 core alone, as a link of AC-3 only takes it.
    ff -i core-dependent.ac3 -c copy -bsf:a eac3_core -f ac3 core.ac3
    ff -i core.ac3 -c copy -f spdif core.spdif
    ref junk.ts 1 junk.ts.a1.spdif
    ref part.ts 1 part.ts.a1.spdif
    for f in video.mkv.a0 video.mkv.a1 eac3.mp4.a0 atsc.ts.a1 dvb.ts.a0 core; do
        [ -s "$f.spdif" ] || fail "ffmpeg made no reference $f"
    done
    echo "containers: files made in $dir"
}

# run NAME WANT_EXIT TOOL ARGS...: stderr to NAME.err
run() {
    local name=$1 want=$2 rc=0
    shift 2
    "$@" 2>"$name.err" || rc=$?
    [ "$rc" -eq "$want" ] || fail "$name: exit $rc, want $want: $(head -c 400 "$name.err")"
}
same() { # OURS REF WHAT
    cmp "$1" "$2" >/dev/null ||
        fail "$3: differs from ffmpeg's output ($(size "$1") bytes, ffmpeg's $(size "$2")): $(cmp "$1" "$2" 2>&1 || true)"
}
has() { # FILE TEXT
    grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 400 "$1")"
}

check_case() {
    local dir=$1 case=$2 tool=$3
    "$tool" --version | grep -q 'containers through' || skip "the converter was built without libavformat"
    [ -s "$dir/video.mkv" ] || fail "no files made (fixture failed?)"
    local work="$dir/$case.work"
    rm -rf "$work"
    mkdir -p "$work"
    cd "$dir"
    local out="$work/out.spdif"
    case $case in
    matroska)
        # The first AC-3 / E-AC-3 track by default, --track 1 the second;
        # video is passed over.
        run "$work/a0" 0 "$tool" --format spdif -o "$out" video.mkv
        same "$out" video.mkv.a0.spdif "video.mkv track 0"
        has "$work/a0.err" "video.mkv track 0 (stream 1: ac3, 48000 Hz, 6 channels, eng)"
        run "$work/a1" 0 "$tool" -q --track 1 --format spdif -o "$work/a1.spdif" video.mkv
        same "$work/a1.spdif" video.mkv.a1.spdif "video.mkv --track 1"
        # The WAV holds the same bursts at the link rate of E-AC-3.
        run "$work/wav" 0 "$tool" -q --track 1 -o "$work/a1.wav" video.mkv
        tail -c +81 "$work/a1.wav" | cmp - video.mkv.a1.spdif >/dev/null ||
            fail "video.mkv --track 1 wav: data differ"
        ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 "$work/a1.wav" | grep -qx 192000 ||
            fail "video.mkv --track 1 wav: not at 192000 Hz"
        # Read from a pipe.
        "$tool" -q --format spdif -o "$work/pipe.spdif" <video.mkv 2>"$work/pipe.err" ||
            fail "video.mkv from stdin: $(cat "$work/pipe.err")"
        same "$work/pipe.spdif" video.mkv.a0.spdif "video.mkv from stdin"
        # --list-tracks.
        "$tool" --list-tracks video.mkv >"$work/list.out" 2>"$work/list.err" ||
            fail "--list-tracks: $(cat "$work/list.err")"
        grep -qE '^  track 0 +stream 1 +ac3 +48000 Hz +6 channels +eng +default$' "$work/list.out" &&
            grep -qE "^  track 1 +stream 2 +eac3 +48000 Hz +2 channels +fre +\"Director's comments\"\$" "$work/list.out" &&
            [ "$(grep -c '^  ' "$work/list.out")" -eq 2 ] ||
            fail "--list-tracks: $(cat "$work/list.out")"
        # --track by language: the first AC-3 / E-AC-3 track in it, any case.
        for lang in fre FRE; do
            run "$work/lang" 0 "$tool" -q --track "$lang" --format spdif -o "$work/lang-$lang.spdif" video.mkv
            same "$work/lang-$lang.spdif" video.mkv.a1.spdif "video.mkv --track $lang"
        done
        run "$work/ger" 1 "$tool" --track ger -o "$work/ger.spdif" video.mkv
        has "$work/ger.err" "video.mkv: no AC-3 / E-AC-3 track in 'ger' (they are in eng, fre); --list-tracks shows them"
        [ -e "$work/ger.spdif" ] && fail "--track ger: output created"
        run "$work/track9" 1 "$tool" --track 9 -o "$work/t9.spdif" video.mkv
        has "$work/track9.err" "video.mkv: no AC-3 / E-AC-3 track 9: it has 2 (tracks 0 to 1)"
        [ -e "$work/t9.spdif" ] && fail "--track 9: output created"
        ;;
    opus-first)
        # --track counts AC-3 / E-AC-3 tracks only: 0 is the file's second.
        run "$work/opus" 0 "$tool" -q --format spdif -o "$out" opus-first.mkv
        same "$out" opus-first.mkv.a1.spdif "opus-first.mkv"
        "$tool" --list-tracks opus-first.mkv >"$work/list.out"
        grep -qE '^  - +stream 0 +opus ' "$work/list.out" &&
            grep -qE '^  track 0 +stream 1 +ac3 ' "$work/list.out" ||
            fail "opus-first --list-tracks: $(cat "$work/list.out")"
        ;;
    mp4)
        run "$work/mp4" 0 "$tool" -q --format spdif -o "$out" eac3.mp4
        same "$out" eac3.mp4.a0.spdif "eac3.mp4"
        # From a pipe its index (at the end) cannot be reached: one line.
        local rc=0
        cat eac3.mp4 | "$tool" --format spdif -o "$work/pipe.spdif" - 2>"$work/pipe.err" || rc=$?
        [ "$rc" -eq 1 ] || fail "eac3.mp4 from a pipe: exit $rc"
        has "$work/pipe.err" "give the file itself"
        [ "$(wc -l <"$work/pipe.err")" -eq 1 ] || fail "eac3.mp4 from a pipe: not one line: $(cat "$work/pipe.err")"
        ;;
    mpeg-ts)
        local ts
        for ts in atsc dvb; do
            run "$work/$ts.0" 0 "$tool" -q --format spdif -o "$work/$ts.0.spdif" $ts.ts
            same "$work/$ts.0.spdif" $ts.ts.a0.spdif "$ts.ts track 0"
            run "$work/$ts.1" 0 "$tool" -q --track 1 --format spdif -o "$work/$ts.1.spdif" $ts.ts
            same "$work/$ts.1.spdif" $ts.ts.a1.spdif "$ts.ts track 1"
        done
        ;;
    packets)
        # Packets of two frames each (core + dependent) are cut into single
        # frames: the same conversion as of the elementary stream.
        local sizes
        sizes=$(ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 core-dependent.mp4 | sort -u)
        [ "$sizes" = 3072 ] || fail "core-dependent.mp4: packets of $sizes bytes, want 2560 + 512"
        run "$work/es" 0 "$tool" -q --format spdif -o "$work/es.spdif" core-dependent.ac3
        local f
        for f in core-dependent.mp4 core-dependent.ts; do
            run "$work/$f" 0 "$tool" --format spdif -o "$work/$f.spdif" "$f"
            cmp "$work/$f.spdif" "$work/es.spdif" >/dev/null ||
                fail "$f: differs from the elementary stream's conversion"
            has "$work/$f.err" "frames in    80 (AC-3 40, E-AC-3 dependent 40)"
        done
        ;;
    codecs)
        # --codecs ac3: the core alone, ffmpeg's eac3_core then its spdif
        # muxer, from the elementary stream and from containers.
        local f
        for f in core-dependent.ac3 core-dependent.mp4 core-dependent.ts; do
            run "$work/$f" 0 "$tool" --codecs ac3 --format spdif -o "$work/$f.spdif" "$f"
            same "$work/$f.spdif" core.spdif "$f --codecs ac3"
            has "$work/$f.err" "not passed   40 E-AC-3 frames beside the AC-3 core (--codecs ac3)"
            has "$work/$f.err" "bursts       AC-3 (type 1) 40"
        done
        # The WAV is at the stream's rate, 48 kHz, not E-AC-3's 192 kHz.
        run "$work/wav" 0 "$tool" -q --codecs ac3 -o "$work/core.wav" core-dependent.mp4
        ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 "$work/core.wav" | grep -qx 48000 ||
            fail "--codecs ac3 wav: not at 48000 Hz"
        # E-AC-3 without a core: refused before anything is written, naming
        # the file's AC-3 tracks; none named where there are none.
        run "$work/nocore" 1 "$tool" --codecs ac3 --track 1 -o "$work/nocore.wav" video.mkv
        has "$work/nocore.err" "video.mkv: E-AC-3 without an AC-3 core, and --codecs ac3 passes AC-3 only"
        has "$work/nocore.err" "; its AC-3 tracks: --track 0 (stream 1, 48000 Hz, 6 channels, eng)"
        [ "$(wc -l <"$work/nocore.err")" -eq 1 ] || fail "no core: not one line: $(cat "$work/nocore.err")"
        [ -e "$work/nocore.wav" ] && fail "no core: output created"
        run "$work/nocore-mp4" 1 "$tool" --codecs ac3 -o "$work/nocore.wav" eac3.mp4
        grep -q "its AC-3 tracks" "$work/nocore-mp4.err" && fail "eac3.mp4 has no AC-3 track: $(cat "$work/nocore-mp4.err")"
        [ -e "$work/nocore.wav" ] && fail "no core: output created"
        # AC-3 passes as before.
        run "$work/ac3" 0 "$tool" -q --codecs ac3 --format spdif -o "$work/ac3.spdif" video.mkv
        same "$work/ac3.spdif" video.mkv.a0.spdif "video.mkv --codecs ac3"
        ;;
    no-track)
        run "$work/mkv" 1 "$tool" -o "$work/x.wav" no-ac3.mkv
        has "$work/mkv.err" "no-ac3.mkv: no AC-3 or E-AC-3 track; it holds video mpeg4, audio opus"
        [ "$(wc -l <"$work/mkv.err")" -eq 1 ] || fail "no-ac3.mkv: not one line: $(cat "$work/mkv.err")"
        run "$work/mp4" 1 "$tool" -o "$work/x.wav" no-ac3.mp4
        has "$work/mp4.err" "no-ac3.mp4: no AC-3 or E-AC-3 track; it holds audio aac"
        [ -e "$work/x.wav" ] && fail "no track: output created"
        ;;
    truncated)
        # Every whole frame before the cut leaves, and the tool says the
        # file ends early.
        run "$work/cut" 0 "$tool" --format spdif -o "$out" cut.mkv
        has "$work/cut.err" "warning: cut.mkv: "
        [ "$(size "$out")" -gt 0 ] && [ "$(size "$out")" -lt "$(size video.mkv.a0.spdif)" ] ||
            fail "cut.mkv: $(size "$out") bytes"
        cmp -n "$(size "$out")" "$out" video.mkv.a0.spdif >/dev/null ||
            fail "cut.mkv: not the start of the whole file's conversion"
        # Junk or a cut packet at the end: the demuxer resyncs, every burst
        # is ffmpeg's, and the complaint is said once.
        local ts
        for ts in junk part; do
            run "$work/$ts" 0 "$tool" --track 1 --format spdif -o "$work/$ts.spdif" $ts.ts
            same "$work/$ts.spdif" $ts.ts.a1.spdif "$ts.ts"
            [ "$(grep -c warning "$work/$ts.err")" -le 1 ] || fail "$ts.ts: a warning repeated: $(cat "$work/$ts.err")"
        done
        run "$work/header" 1 "$tool" -o "$work/h.wav" cut-header.mkv
        has "$work/header.err" "cut-header.mkv: cannot read the container"
        [ "$(wc -l <"$work/header.err")" -eq 1 ] || fail "cut-header.mkv: not one line: $(cat "$work/header.err")"
        [ -e "$work/h.wav" ] && fail "cut header: output created"
        ;;
    *) fail "unknown case $case" ;;
    esac
    echo "containers: $case ok"
}

case ${1:-} in
make) make_files "$2" "$3" ;;
check) check_case "$2" "$3" "$4" ;;
*) fail "usage: containers.sh make DIR MAKE_CORE_DEPENDENT | check DIR CASE TOOL" ;;
esac
