#!/usr/bin/env bash
# Interop with FFmpeg as a black-box peer.
#   interop.sh make DIR               make the streams and ffmpeg's references
#   interop.sh check DIR NAME TOOL    check our converter against them
# NAME is CODEC-RATE-CHANNELS, e.g. ac3-44100-6 or eac3-48000-6.
set -euo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"

fail() {
    echo "interop: $*" >&2
    exit 1
}

# Without the peer there is nothing to compare against: skipped, not passed.
for tool in ffmpeg ffprobe; do
    if ! command -v "$tool" >/dev/null; then
        echo "interop: SKIPPED: $tool not found (Debian's ffmpeg, scripts/packages/interop.txt)" >&2
        exit 77
    fi
done

# Bytes [from, from + count) of a file.
slice() { dd if="$1" bs=64K iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none; }

streams="ac3-48000-2 ac3-48000-6 ac3-44100-2 ac3-44100-6 ac3-32000-2 ac3-32000-6 eac3-48000-6"

make_streams() {
    local dir=$1
    mkdir -p "$dir"
    for name in $streams; do
        local raw="$dir/$name.raw"
        named_tone "$name" 2 "$raw"
        ff -i "$raw" -c copy -f spdif "$dir/$name.ref.spdif"
        ff -i "$raw" -c copy -f spdif -spdif_flags be "$dir/$name.ref-be.spdif"
        # Frame sizes and offsets as ffmpeg's parser sees them: "size,pos".
        ffprobe -v error -show_entries packet=size,pos -of csv=p=0 "$raw" \
            >"$dir/$name.packets"
        [ -s "$raw" ] && [ -s "$dir/$name.packets" ] ||
            fail "ffmpeg made no $name stream"
    done
}

# Stray bytes in front of every seventh frame (the first included) and after
# the last: odd lengths that shift the word alignment, lone and truncated
# sync words in both orders, and a header that sizes a frame that is not
# there.
junk_pattern() {
    case $(($1 % 5)) in
    0) printf '\x00' ;;
    1) printf '\x0b\x77\x00' ;;
    2) printf '\x77\x0b\xff\xff\xff\xff\xff\xff' ;;
    3) printf '\x0b\x77\x00\x00\x00\x40\x00\x00\x12\x34\x56' ;;
    4) printf 'garbage!' ;;
    esac
}

with_junk() { # SOURCE PACKETS
    local src=$1 packets=$2 k=0 from=0 n=0 size pos
    while IFS=, read -r size pos; do
        if [ $((k % 7)) -eq 0 ]; then
            [ "$pos" -gt "$from" ] && slice "$src" "$from" $((pos - from))
            junk_pattern "$n"
            n=$((n + 1))
            from=$pos
        fi
        k=$((k + 1))
    done <"$packets"
    slice "$src" "$from" $(($(size "$src") - from))
    junk_pattern 3
}

# Our output must be ffmpeg's, whole and byte for byte.
expect_same() { # OURS REF WHAT
    local ours=$1 ref=$2 what=$3
    cmp "$ours" "$ref" >/dev/null ||
        fail "$what: differs from ffmpeg's output ($(size "$ours") bytes, ffmpeg's $(size "$ref")): $(cmp "$ours" "$ref" 2>&1 || true)"
}

wav_header=80

check_stream() {
    local dir=$1 name=$2 tool=$3
    local raw="$dir/$name.raw" ref="$dir/$name.ref.spdif"
    local work="$dir/$name.work"
    [ -s "$raw" ] && [ -s "$ref" ] || fail "$name: no stream made (fixture failed?)"
    rm -rf "$work"
    mkdir -p "$work"
    dd if="$raw" of="$work/swapped.raw" conv=swab status=none
    with_junk "$raw" "$dir/$name.packets" >"$work/junk.raw"
    with_junk "$work/swapped.raw" "$dir/$name.packets" >"$work/junk-swapped.raw"
    cp "$raw" "$work/clean.raw"
    local before
    before=$(cksum <"$raw")

    for variant in clean swapped junk junk-swapped; do
        "$tool" -q --format spdif -o "$work/$variant.spdif" "$work/$variant.raw" ||
            fail "$name $variant: converter failed"
        expect_same "$work/$variant.spdif" "$ref" "$name $variant"
    done
    [ "$(cksum <"$raw")" = "$before" ] || fail "$name: input changed"

    # Big-endian words, against ffmpeg's own big-endian packing.
    "$tool" -q --format spdif --byte-order be -o "$work/be.spdif" "$raw" ||
        fail "$name be: converter failed"
    expect_same "$work/be.spdif" "$dir/$name.ref-be.spdif" "$name big-endian"

    # The WAV: 2 channels, 16 bits at the burst rate, data = the bursts.
    "$tool" -q -o "$work/out.wav" "$raw" || fail "$name wav: converter failed"
    IFS=- read -r codec rate _ <<<"$name"
    local link_rate=$rate
    [ "$codec" = eac3 ] && link_rate=$((rate * 4))
    local info
    info=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels \
        -of default=nw=1 "$work/out.wav")
    if [ "$codec" = ac3 ]; then
        # ffprobe looks into the WAV data and finds the AC-3 bursts.
        grep -qx 'codec_name=ac3' <<<"$info" ||
            fail "$name wav: ffprobe does not see AC-3: $info"
        grep -qx "sample_rate=$rate" <<<"$info" ||
            fail "$name wav: ffprobe sees another rate: $info"
    else
        grep -qx "sample_rate=$link_rate" <<<"$info" &&
            grep -qx 'channels=2' <<<"$info" ||
            fail "$name wav: want 2 channels at $link_rate Hz: $info"
    fi
    tail -c +$((wav_header + 1)) "$work/out.wav" | cmp - "$work/clean.spdif" >/dev/null ||
        fail "$name wav: data is not the burst stream"
    # ffprobe takes the whole length from the header.
    local duration want_duration
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out.wav")
    want_duration=$(awk -v b="$(size "$work/clean.spdif")" -v r="$link_rate" 'BEGIN { printf "%.3f", b / 4 / r }')
    awk -v a="$duration" -v b="$want_duration" 'BEGIN { exit !(a - b < 0.001 && b - a < 0.001) }' ||
        fail "$name wav: ffprobe gives $duration s, want $want_duration s"

    # Mode 3 gives AC-3 bursts as mode 2 does, E-AC-3 nothing.
    "$tool" --mode 3 --format spdif -o "$work/mode3.spdif" "$raw" 2>"$work/mode3.err" ||
        fail "$name mode 3: converter failed"
    if [ "$codec" = ac3 ]; then
        expect_same "$work/mode3.spdif" "$ref" "$name mode 3"
        ! grep -q warning "$work/mode3.err" || fail "$name mode 3: $(cat "$work/mode3.err")"
    else
        [ "$(size "$work/mode3.spdif")" -eq 0 ] && grep -q "warning: .* holds nothing" "$work/mode3.err" ||
            fail "$name mode 3: $(size "$work/mode3.spdif") bytes, $(cat "$work/mode3.err")"
    fi

    if [ "$codec" = ac3 ]; then
        # ffmpeg's spdif demuxer reads our bursts back to every frame.
        ff -f spdif -i "$work/clean.spdif" -c copy -f ac3 "$work/back.ac3"
        cmp "$work/back.ac3" "$raw" >/dev/null ||
            fail "$name read back: not the frames put in ($(size "$work/back.ac3") of $(size "$raw") bytes)"
    fi
    echo "interop: $name: spdif (clean, word-swapped, stray bytes), big-endian, wav, mode 3 ok"
}

# A stream that changes codec and rate twice, as concatenated broadcasts do:
# a new library instance at each change. The bare burst stream goes on and
# equals ffmpeg's output of each part in turn; a WAV ends before the first
# change, whole up to there.
check_changes() {
    local dir=$1 tool=$2
    local work="$dir/changes.work"
    local parts="ac3-48000-6 eac3-48000-6 ac3-44100-2"
    rm -rf "$work"
    mkdir -p "$work"
    local name
    for name in $parts; do
        [ -s "$dir/$name.raw" ] || fail "changes: no $name stream (fixture failed?)"
        cat "$dir/$name.raw" >>"$work/in.raw"
        cat "$dir/$name.ref.spdif" >>"$work/ref.spdif"
    done
    local first second
    first=$(size "$dir/ac3-48000-6.raw")
    second=$((first + $(size "$dir/eac3-48000-6.raw")))

    "$tool" --format spdif -o "$work/out.spdif" "$work/in.raw" 2>"$work/spdif.err" ||
        fail "changes spdif: converter failed: $(cat "$work/spdif.err")"
    expect_same "$work/out.spdif" "$work/ref.spdif" "changes spdif"
    # Every period is timed at its own rate, as the input is; timed all at
    # the last rate (44.1 kHz) they would read 6.409 s.
    grep -q "periods out  184, 6.052 s" "$work/spdif.err" ||
        fail "changes spdif: periods not timed each at its rate: $(grep 'periods out' "$work/spdif.err")"
    grep -q "new stream   at byte $first (.*): E-AC-3 at 48000 Hz" "$work/spdif.err" &&
        grep -q "new stream   at byte $second (.*): AC-3 at 44100 Hz" "$work/spdif.err" ||
        fail "changes spdif: summary does not report both changes: $(cat "$work/spdif.err")"

    local rc=0
    "$tool" -o "$work/out.wav" "$work/in.raw" 2>"$work/wav.err" || rc=$?
    [ "$rc" -eq 1 ] || fail "changes wav: exit $rc, want 1"
    grep -q "the stream changes at byte $first (.* s) from AC-3 at 48000 Hz to E-AC-3 at 48000 Hz; .*out.wav ends there" \
        "$work/wav.err" || fail "changes wav: $(cat "$work/wav.err")"
    tail -c +$((wav_header + 1)) "$work/out.wav" | cmp - "$dir/ac3-48000-6.ref.spdif" >/dev/null ||
        fail "changes wav: data is not the first stream's bursts"
    ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 "$work/out.wav" | grep -qx 48000 ||
        fail "changes wav: ffprobe does not see the first stream's rate"

    # A change of rate alone is a change too.
    cat "$dir/ac3-48000-2.raw" "$dir/ac3-44100-2.raw" >"$work/rate.raw"
    rc=0
    "$tool" -q -o "$work/rate.wav" "$work/rate.raw" 2>"$work/rate.err" || rc=$?
    [ "$rc" -eq 1 ] && grep -q "from AC-3 at 48000 Hz to AC-3 at 44100 Hz" "$work/rate.err" ||
        fail "rate change wav: exit $rc: $(cat "$work/rate.err")"
    echo "interop: changes of codec and rate: spdif goes on, wav ends at the change"
}

case ${1:-} in
make) make_streams "$2" ;;
check) check_stream "$2" "$3" "$4" ;;
changes) check_changes "$2" "$3" ;;
*) fail "usage: interop.sh make DIR | check DIR NAME TOOL | changes DIR TOOL" ;;
esac
