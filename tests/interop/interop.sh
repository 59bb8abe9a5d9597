#!/usr/bin/env bash
# Interop with FFmpeg as a black-box peer.
#   interop.sh make DIR               make the streams and ffmpeg's references
#   interop.sh check DIR NAME TOOL    check our converter against them
# NAME is CODEC-RATE-CHANNELS, e.g. ac3-44100-6 or eac3-48000-6.
set -euo pipefail

fail() {
    echo "interop: $*" >&2
    exit 1
}

# Without the peer there is nothing to compare against: skipped (ctest
# SKIP_RETURN_CODE 77), never passed.
for tool in ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || {
        echo "interop: SKIPPED: $tool not found (Debian's ffmpeg, scripts/packages/interop.txt)" >&2
        exit 77
    }
done

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
size() { stat -c %s "$1"; }
# Bytes [from, from + count) of a file.
slice() { dd if="$1" bs=64K iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none; }

streams="ac3-48000-2 ac3-48000-6 ac3-44100-2 ac3-44100-6 ac3-32000-2 ac3-32000-6 eac3-48000-6"

make_streams() {
    local dir=$1
    mkdir -p "$dir"
    for name in $streams; do
        IFS=- read -r codec rate channels <<<"$name"
        local rate_kbps=192k
        [ "$channels" = 6 ] && rate_kbps=384k
        local raw="$dir/$name.raw"
        ff -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=2" \
            -ac "$channels" -c:a "$codec" -b:a "$rate_kbps" -f "$codec" "$raw"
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

# Our output must be ffmpeg's with its final period missing: the library
# emits a period only when the next frame arrives, so the last frame (or the
# last six blocks) never leaves. Everything before is identical.
expect_ref_but_last() { # OURS REF PERIOD WHAT
    local ours=$1 ref=$2 period=$3 what=$4
    local got want
    got=$(size "$ours")
    want=$(($(size "$ref") - period))
    [ "$got" -eq "$want" ] ||
        fail "$what: $got bytes, want $want (ffmpeg's output less one $period-byte period)"
    cmp -n "$got" "$ours" "$ref" >/dev/null ||
        fail "$what: differs from ffmpeg's output: $(cmp -n "$got" "$ours" "$ref" || true)"
}

check_stream() {
    local dir=$1 name=$2 tool=$3
    local raw="$dir/$name.raw" ref="$dir/$name.ref.spdif"
    local work="$dir/$name.work"
    [ -s "$raw" ] && [ -s "$ref" ] || fail "$name: no stream made (fixture failed?)"
    rm -rf "$work"
    mkdir -p "$work"
    local period=6144
    case $name in eac3-*) period=24576 ;; esac

    dd if="$raw" of="$work/swapped.raw" conv=swab status=none
    with_junk "$raw" "$dir/$name.packets" >"$work/junk.raw"
    with_junk "$work/swapped.raw" "$dir/$name.packets" >"$work/junk-swapped.raw"
    cp "$raw" "$work/clean.raw"
    local before
    before=$(cksum <"$raw")

    for variant in clean swapped junk junk-swapped; do
        "$tool" -q --format spdif -o "$work/$variant.spdif" "$work/$variant.raw" ||
            fail "$name $variant: converter failed"
        expect_ref_but_last "$work/$variant.spdif" "$ref" "$period" "$name $variant"
    done
    [ "$(cksum <"$raw")" = "$before" ] || fail "$name: input changed"

    # Big-endian words, against ffmpeg's own big-endian packing.
    "$tool" -q --format spdif --byte-order be -o "$work/be.spdif" "$raw" ||
        fail "$name be: converter failed"
    expect_ref_but_last "$work/be.spdif" "$dir/$name.ref-be.spdif" "$period" \
        "$name big-endian"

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
    tail -c +45 "$work/out.wav" | cmp - "$work/clean.spdif" >/dev/null ||
        fail "$name wav: data is not the burst stream"

    if [ "$codec" = ac3 ]; then
        # ffmpeg's spdif demuxer reads our bursts back to the frames: all but
        # the last, which never left.
        ff -f spdif -i "$work/clean.spdif" -c copy -f ac3 "$work/back.ac3"
        local last
        last=$(tail -n 1 "$dir/$name.packets" | cut -d, -f1)
        local want=$(($(size "$raw") - last))
        [ "$(size "$work/back.ac3")" -eq "$want" ] ||
            fail "$name read back: $(size "$work/back.ac3") bytes, want $want"
        cmp -n "$want" "$work/back.ac3" "$raw" >/dev/null ||
            fail "$name read back: frames differ"
    fi
    echo "interop: $name: spdif (clean, word-swapped, stray bytes), big-endian, wav ok"
}

case ${1:-} in
make) make_streams "$2" ;;
check) check_stream "$2" "$3" "$4" ;;
*) fail "usage: interop.sh make DIR | check DIR NAME TOOL" ;;
esac
