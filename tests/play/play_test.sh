#!/usr/bin/env bash
# softrkv play on a recording ALSA configuration: an iec958 PCM (which
# encodes IEC 60958 subframes with the channel status of its AES arguments)
# over a file PCM writing them, over null. No sound hardware is needed.
#   play_test.sh cli TOOL RECORD EAC3_SAMPLE AC3_SAMPLE WORKDIR MAKE_STREAM_TYPE
#   play_test.sh ffmpeg TOOL RECORD WORKDIR   (AC-3 at 44.1 kHz, Matroska)
set -uo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"
what=$1
tool=$2
record=$3
if [ "$what" = cli ]; then
    eac3=$4 ac3=$5 work=$6 make_stream_type=$7
else
    work=$4
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# The file PCM names its file by the link rate, so a reopening at another
# rate leaves a recording of its own.
cat >asound.conf <<CONF
pcm.iec958 {
    @args [ AES0 AES1 AES2 AES3 ]
    @args.AES0 { type integer default 4 }
    @args.AES1 { type integer default 0x82 }
    @args.AES2 { type integer default 0 }
    @args.AES3 { type integer default 2 }
    type iec958
    slave {
        format IEC958_SUBFRAME_LE
        pcm {
            type file
            file "$PWD/rec-%r.raw"
            format raw
            slave.pcm { type null }
        }
    }
    status [ \$AES0 \$AES1 \$AES2 \$AES3 ]
    hint { show on description "IEC958 (S/PDIF) test output" }
}
pcm.hdmi {
    type plug
    slave.pcm "iec958"
    hint { show on description "HDMI test output" }
}
pcm.analog {
    type null
    hint { show on description "Not a digital output" }
}
# Takes 48 kHz only: a plug that would have to resample.
pcm.fixed48 {
    type plug
    slave { pcm "iec958" rate 48000 }
}
CONF
export ALSA_CONFIG_PATH=$PWD/asound.conf

# run NAME WANT_EXIT ARGS...: softrkv play on fresh recordings, stdout to
# NAME.out, stderr to NAME.err
run() {
    rm -f rec-*.raw
    run_checked "$1" "$2" "$tool" play "${@:3}"
}
# decode NAME RATE...: the recordings at RATE... read back into NAME.rec
# (status and pause runs) and NAME.data (every other word).
decode() {
    local name=$1 rate
    shift
    : >"$name.rec"
    : >"$name.data"
    for rate in "$@"; do
        if [ ! -f "rec-$rate.raw" ]; then
            bad "$name: nothing recorded at $rate Hz: $(ls rec-* 2>&1)"
            return 1
        fi
        "$record" "rec-$rate.raw" part.data >>"$name.rec" ||
            { bad "$name: recording at $rate Hz malformed"; return 1; }
        cat part.data >>"$name.data"
    done
}
expect_rec() { # NAME LINES
    [ "$(cat "$1.rec")" = "$2" ] && ok || bad "$1: recorded
$(cat "$1.rec")
want
$2"
}

if [ "$what" = ffmpeg ]; then
    command -v ffmpeg >/dev/null || { echo "SKIP: ffmpeg not found"; exit 77; }
    tone ac3 44100 2 192k 1 tone.ac3 || { echo "ffmpeg failed" >&2; exit 1; }
    if run ac3-44100 0 tone.ac3 && decode ac3-44100 44100; then
        # 200 ms at 44.1 kHz: 8820 frames, 2940 bursts of 3.
        expect_rec ac3-44100 "status 06 82 00 00
pauses 2940 frames 3 gap 8820"
        same_as_converter ac3-44100 tone.ac3
    fi
    # A container's track, demuxed as the converter does.
    if "$tool" 2>/dev/null --version | grep -q "containers through"; then
        ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" \
            -c:a libopus -b:a 64k -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=1" \
            -map 0 -map 1 -c:a:1 ac3 -b:a:1 192k tracks.mkv 2>/dev/null ||
            ff -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=1" \
                -c:a ac3 -b:a 192k tracks.mkv
        if run mkv 0 --track 0 tracks.mkv && decode mkv 48000; then
            expect_rec mkv "status 06 82 00 02
pauses 3200 frames 3 gap 9600"
            same_as_converter mkv tracks.mkv --track 0
        fi
        # E-AC-3 first, AC-3 second: a device of 48 kHz only, and a link of
        # AC-3 only, are told which track plays.
        tone eac3 48000 2 192k 1 e20.eac3 && tone ac3 48000 2 192k 1 a20.ac3 &&
            ff -i e20.eac3 -i a20.ac3 -map 0 -map 1 -c copy -metadata:s:a:1 language=eng both.mkv
        run both-fixed48 1 -D fixed48 --no-channel-status both.mkv
        expect_err both-fixed48 "does not take 192000 Hz (it takes 48000 Hz only)"
        expect_err both-fixed48 "; its AC-3 tracks: --track 1 (stream 1, 48000 Hz, 2 channels, eng)"
        run both-codecs 1 --codecs ac3 both.mkv
        expect_err both-codecs "E-AC-3 without an AC-3 core, and --codecs ac3 passes AC-3 only"
        expect_err both-codecs "; its AC-3 tracks: --track 1 (stream 1, 48000 Hz, 2 channels, eng)"
        run both-track1 0 -D fixed48 --no-channel-status --codecs ac3 --track 1 both.mkv
    fi
    echo "$checks checks, $failures failed"
    [ "$failures" -eq 0 ]
    exit
fi

# ---- Channel status, lead-in, data -------------------------------------------
# E-AC-3 at 48 kHz: a 192 kHz link; 200 ms of 4-frame pause bursts.
if run eac3 0 "$eac3" && decode eac3 192000; then
    expect_rec eac3 "status 06 82 00 0e
pauses 9600 frames 4 gap 9600"
    same_as_converter eac3 "$eac3"
    expect_err eac3 "-> iec958:AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x0e (S16_LE, 2 channels, 192000 Hz)"
    expect_err eac3 "underruns    0"
    expect_err eac3 "periods out  94"
fi
# AC-3 at 48 kHz: 3-frame pause bursts; a lead-in of another length.
if run ac3 0 --lead-in 50 "$ac3" && decode ac3 48000; then
    expect_rec ac3 "status 06 82 00 02
pauses 800 frames 3 gap 2400"
    same_as_converter ac3 "$ac3"
fi
# From standard input, word-swapped, without a lead-in.
dd if="$ac3" conv=swab status=none of=swapped.ac3
if "$tool" play --lead-in 0 - <swapped.ac3 >stdin.out 2>stdin.err && decode stdin 48000; then
    ok
    expect_rec stdin "status 06 82 00 02"
    same_as_converter stdin swapped.ac3
else
    bad "stdin: $(cat stdin.err)"
fi
# The device string as given: the configuration's own channel status.
run as-given 0 --no-channel-status -q "$ac3" && decode as-given 48000 &&
    expect_rec as-given "status 04 82 00 02
pauses 3200 frames 3 gap 9600"
[ -s as-given.err ] && bad "-q printed: $(cat as-given.err)" || ok
# A change of stream kind reopens the device at the new rate, each opening
# with its lead-in and its channel status.
cat "$ac3" "$eac3" >mixed.bin
if run mixed 0 mixed.bin && decode mixed 48000 192000; then
    expect_rec mixed "status 06 82 00 02
pauses 3200 frames 3 gap 9600
status 06 82 00 0e
pauses 9600 frames 4 gap 9600"
    same_as_converter mixed mixed.bin
    expect_err mixed "2 openings of the device"
fi

# ---- Inputs that are IEC 61937 already -------------------------------------------
# What the converter wrote plays as it is: its bursts at their link rate,
# with the channel status of their rate, a change reopening the device.
"$tool" -q -y -o eac3.wav "$eac3"
cp eac3.wav converted.wav
if run converted-wav 0 converted.wav && decode converted-wav 192000; then
    expect_rec converted-wav "status 06 82 00 0e
pauses 9600 frames 4 gap 9600"
    same_as_converter converted-wav "$eac3"
    expect_err converted-wav "IEC 61937 bursts in a WAV, played as they are"
    expect_err converted-wav "bursts       E-AC-3 (type 21) 94"
fi
# The same WAV as RF64: its JUNK room as a ds64 chunk, the 32-bit sizes
# FFFFFFFF.
le() { # VALUE BYTES: little-endian
    local i
    for ((i = 0; i < $2; i++)); do printf "\\x%02x" $(($1 >> (8 * i) & 255)); done
}
data_bytes=$(($(size eac3.wav) - 80))
{
    printf 'RF64\xff\xff\xff\xffWAVEds64\x1c\x00\x00\x00'
    printf "$(le $((data_bytes + 72)) 8)$(le "$data_bytes" 8)$(le $((data_bytes / 4)) 8)$(le 0 4)"
    head -c 76 eac3.wav | tail -c +49
    printf '\xff\xff\xff\xff'
    tail -c +81 eac3.wav
} >rf64.wav
if run converted-rf64 0 --lead-in 0 rf64.wav && decode converted-rf64 192000; then
    same_as_converter converted-rf64 "$eac3"
    expect_err converted-rf64 "IEC 61937 bursts in an RF64 WAV, played as they are"
fi
"$tool" -q -y --format spdif -o mixed.spdif mixed.bin
if run converted-mixed 0 mixed.spdif && decode converted-mixed 48000 192000; then
    expect_rec converted-mixed "status 06 82 00 02
pauses 3200 frames 3 gap 9600
status 06 82 00 0e
pauses 9600 frames 4 gap 9600"
    same_as_converter converted-mixed mixed.bin
    expect_err converted-mixed "2 openings of the device"
fi
# Big-endian words reach the device little-endian; from standard input.
"$tool" -q -y --format spdif --byte-order be -o be.spdif "$ac3"
if "$tool" play --lead-in 0 - <be.spdif >converted-be.out 2>converted-be.err && decode converted-be 48000; then
    ok
    same_as_converter converted-be "$ac3"
else
    bad "converted-be: $(cat converted-be.err)"
fi
run converted-codecs 1 --codecs ac3 eac3.wav
expect_err converted-codecs "eac3.wav: E-AC-3 bursts, and --codecs ac3 passes AC-3 only"
[ ! -e rec-192000.raw ] && ok || bad "converted-codecs: something was recorded"

# ---- Devices -----------------------------------------------------------------
run list 0 --list-devices
[ "$(cat list.out)" = "iec958
    IEC958 (S/PDIF) test output
hdmi
    HDMI test output" ] && ok || bad "--list-devices: $(cat list.out)"

# A missing device: one line naming it and what was asked, before the input
# is read to its end (here a pipe that stays open).
mkfifo held.fifo
exec 4<>held.fifo
head -c 50000 "$eac3" >&4
timeout 20 "$tool" play -D nosuch held.fifo >missing.out 2>missing.err
got=$?
exec 4>&-
[ "$got" -eq 1 ] && ok || bad "missing device: exit $got, want 1: $(cat missing.err)"
[ "$(wc -l <missing.err)" -eq 1 ] && ok || bad "missing device: not one line: $(cat missing.err)"
expect_err missing "nosuch:AES0=0x06,AES1=0x82,AES2=0x00,AES3=0x0e: cannot open it for S16_LE, 2 channels at 192000 Hz"
# A device that would resample is refused with the rate it does not take.
run refused 1 -D fixed48 --no-channel-status "$eac3"
expect_err refused "fixed48: does not take 192000 Hz (it takes 48000 Hz only)"
expect_err refused "--codecs ac3 plays AC-3 only, and this stream has no AC-3 core"
[ "$(wc -l <refused.err)" -eq 1 ] && ok || bad "refused: not one line: $(cat refused.err)"
[ ! -e rec-192000.raw ] && ok || bad "refused: something was recorded"

# ---- Stops -------------------------------------------------------------------
# Mid-play, waiting for more input: exit 143, what was played is the start
# of the converter's output. (A background job of a script starts with
# SIGINT ignored, which play keeps ignored, so only SIGTERM is sent here.)
"$tool" -q -y --format spdif -o eac3.spdif "$eac3"
for sig in TERM; do
    rm -f rec-*.raw
    rm -f stop.fifo && mkfifo stop.fifo
    "$tool" play stop.fifo >"stop-$sig.out" 2>"stop-$sig.err" &
    pid=$!
    exec 4>stop.fifo
    head -c 50000 "$eac3" >&4
    for _ in $(seq 100); do
        [ -s rec-192000.raw ] && break
        sleep 0.1
    done
    kill -"$sig" "$pid"
    # Stopped long before the 10 s the input stays open.
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && bad "SIG$sig: still running 10 s after the signal"
    exec 4>&-
    wait "$pid"
    got=$?
    [ "$got" -eq 143 ] && ok || bad "SIG$sig: exit $got, want 143: $(cat "stop-$sig.err")"
    expect_err "stop-$sig" "stopped by SIG$sig"
    if decode "stop-$sig" 192000; then
        [ -s "stop-$sig.data" ] && cmp -s "stop-$sig.data" <(head -c "$(size "stop-$sig.data")" eac3.spdif) &&
            ok || bad "SIG$sig: played data are not the start of the converter's output"
    fi
done

# Frames of stream type 2 alone: the library passes none of them, so
# nothing plays and the device is not opened.
if "$make_stream_type" "$eac3" type2.eac3 2; then
    run type2 1 -D iec958 type2.eac3
    expect_err type2 "softrkv play: type2.eac3: E-AC-3 frames of stream type 2 only: the library passes none"
    ls rec-*.raw >/dev/null 2>&1 && bad "type2: the device was opened" || ok
else
    bad "cannot make the stream of type 2"
fi

# ---- Command line ------------------------------------------------------------
run lead-in-too-long 2 --lead-in 10001 "$eac3"
expect_err lead-in-too-long "--lead-in needs milliseconds from 0 to 10000"
run unknown 2 --bogus "$eac3"
run two-inputs 2 "$eac3" "$ac3"
run track1 1 -D iec958 --track 1 "$eac3"
expect_err track1 "an elementary stream has one track, track 0"
run track-sign 2 -D iec958 --track +1 "$eac3"
expect_err track-sign "--track needs a track number from 0, not '+1'"
run codecs-bad 2 --codecs eac3 "$eac3"
expect_err codecs-bad "--codecs takes ac3,eac3 (HDMI) or ac3 (optical S/PDIF), not 'eac3'"
# E-AC-3 without an AC-3 core on a link of AC-3 only: refused, nothing
# played; AC-3 plays as before.
run no-core 1 --codecs ac3 "$eac3"
expect_err no-core "E-AC-3 without an AC-3 core, and --codecs ac3 passes AC-3 only"
[ ! -e rec-192000.raw ] && [ ! -e rec-48000.raw ] && ok || bad "no-core: something was recorded"
if run codecs-ac3 0 --codecs ac3,eac3 --lead-in 0 "$ac3" && decode codecs-ac3 48000; then
    same_as_converter codecs-ac3 "$ac3"
fi
run help 0 --help
grep -q -- "--list-devices" help.out && ok || bad "--help lacks --list-devices"
run not-a-stream 1 -D iec958 asound.conf
expect_err not-a-stream "no AC-3 or E-AC-3 frame found"

echo "$checks checks, $failures failed"
[ "$failures" -eq 0 ]
