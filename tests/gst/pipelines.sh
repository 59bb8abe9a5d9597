#!/usr/bin/env bash
# softrkvpass in gst-launch-1.0 pipelines, against FFmpeg and the converter.
#   pipelines.sh CHECK WORKDIR PLUGIN_DIR PIPELINE_CHECK CONVERTER [STREAM]
# CHECK: spdif STREAM | wav | caps-change | seek STREAM | inspect |
#        passes-none MAKE_STREAM_TYPE SAMPLE
# STREAM is CODEC-RATE-CHANNELS (ac3-44100-2, eac3-48000-6). CONVERTER may
# be "-" when the converter is not built. Exit 77 (skipped) when a peer is
# missing.
set -euo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"

check=$1 work=$2 plugin_dir=$3 pipeline_check=$4 converter=$5 stream=${6:-}
sample=${7:-}

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "gst: $*" >&2
    exit 1
}

command -v gst-launch-1.0 >/dev/null && command -v gst-inspect-1.0 >/dev/null ||
    skip "gst-launch-1.0 / gst-inspect-1.0 not found (Debian: gstreamer1.0-tools)"

rm -rf "$work"
mkdir -p "$work"
# The built plugin, a registry of this test's own, and (in a sanitizer
# build) the sanitizer runtimes, which the uninstrumented tools lack.
export GST_PLUGIN_PATH_1_0="$plugin_dir"
export GST_REGISTRY_1_0="$work/registry.bin"
# The GStreamer tools, with the sanitizer runtimes preloaded when the plugin
# is instrumented; GStreamer's own process-lifetime allocations are not ours
# to report.
gst_tool() {
    if [ -n "${SOFTRKV_GST_PRELOAD:-}" ]; then
        LD_PRELOAD="$SOFTRKV_GST_PRELOAD${LD_PRELOAD:+ $LD_PRELOAD}" \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
    else
        "$@"
    fi
}

need_elements() {
    local e
    for e in "$@"; do
        gst_tool gst-inspect-1.0 --exists "$e" ||
            skip "GStreamer element $e not found (Debian packages: scripts/packages/gstreamer.txt)"
    done
}
need_ffmpeg() {
    command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null ||
        skip "ffmpeg / ffprobe not found (Debian: ffmpeg)"
}

# The check program is built like the plugin (instrumented or not); it
# scans for plugins in its own process, so an instrumented plugin is not
# handed to the uninstrumented scanner. The registry is made beforehand by
# need_elements, with the scan's one-off allocations outside the check.
check_program() {
    if [ -n "${SOFTRKV_GST_PRELOAD:-}" ]; then
        GST_REGISTRY_FORK=no "$pipeline_check" "$@"
    else
        "$pipeline_check" "$@"
    fi
}

# gst-launch-1.0 quiet: a failure, or anything on stderr (the library's
# messages belong in the debug log), fails the check.
gst() {
    gst_tool gst-launch-1.0 -q "$@" >"$work/gst.log" 2>"$work/gst.err" ||
        fail "gst-launch-1.0 $*: $(cat "$work/gst.log" "$work/gst.err")"
    # Without a platform log that takes a logger, the library's lines go to
    # stderr by design (README: how a host routes them).
    [ "${SOFTRKV_GST_LOG_ROUTED:-1}" = 0 ] || [ ! -s "$work/gst.err" ] ||
        fail "gst-launch-1.0 $* printed on stderr: $(head -5 "$work/gst.err")"
}

period_of() { case $1 in eac3-*) echo 24576 ;; *) echo 6144 ;; esac; }

# STREAM SECONDS: $work/STREAM.raw and ffmpeg's whole spdif output of it.
make_stream() {
    local name=$1 seconds=$2
    named_tone "$name" "$seconds" "$work/$name.raw"
    ff -i "$work/$name.raw" -c copy -f spdif "$work/$name.ref"
    [ -s "$work/$name.raw" ] && [ -s "$work/$name.ref" ] || fail "ffmpeg made no $name"
}

# Each frame of STREAM word-swapped into a file of its own, for multifilesrc:
# ac3parse does not recognise word-swapped streams, so these reach the
# element as frames with caps set by hand.
split_swapped() {
    local name=$1 k=0 size pos
    dd if="$work/$name.raw" of="$work/$name.swapped" conv=swab status=none
    mkdir -p "$work/frames"
    while IFS=, read -r size pos; do
        dd if="$work/$name.swapped" of="$(printf '%s/frames/%06d' "$work" "$k")" \
            bs=64K iflag=skip_bytes,count_bytes skip="$pos" count="$size" status=none
        k=$((k + 1))
    done < <(ffprobe -v error -show_entries packet=size,pos -of csv=p=0 "$work/$name.raw")
    [ "$k" -gt 0 ] || fail "$name: no frames"
}

same() { # OURS REF WHAT
    cmp "$1" "$2" >/dev/null ||
        fail "$3: $(size "$1") bytes, ffmpeg $(size "$2"): $(cmp "$1" "$2" 2>&1 || true)"
}

check_spdif() {
    local name=$1 codec rate channels
    IFS=- read -r codec rate channels <<<"$name"
    need_ffmpeg
    need_elements filesrc filesink ac3parse multifilesrc appsink typefind qtdemux softrkvpass
    make_stream "$name" 2
    local raw="$work/$name.raw" ref="$work/$name.ref" period
    period=$(period_of "$name")

    gst filesrc location="$raw" ! ac3parse ! softrkvpass ! filesink location="$work/ours.spdif"
    same "$work/ours.spdif" "$ref" "$name"
    # Without a parser: the element frames filesrc's blocks itself.
    gst filesrc location="$raw" ! softrkvpass ! filesink location="$work/bytes.spdif"
    same "$work/bytes.spdif" "$ref" "$name from filesrc alone"
    gst filesrc location="$raw" ! typefind ! softrkvpass ! filesink location="$work/typefind.spdif"
    same "$work/typefind.spdif" "$ref" "$name through typefind"
    # qtdemux's caps: framed=true without alignment.
    ff -i "$raw" -c copy "$work/$name.mp4"
    gst filesrc location="$work/$name.mp4" ! qtdemux ! softrkvpass ! filesink location="$work/mp4.spdif"
    same "$work/mp4.spdif" "$ref" "$name from MP4 (qtdemux)"

    split_swapped "$name"
    gst multifilesrc location="$work/frames/%06d" index=0 \
        caps="audio/x-$codec,framed=true,alignment=frame,rate=$rate,channels=$channels" \
        ! softrkvpass ! filesink location="$work/swapped.spdif"
    same "$work/swapped.spdif" "$ref" "$name word-swapped"

    check_program timestamps "filesrc location=$raw ! ac3parse ! softrkvpass" ||
        fail "$name: timestamps"

    # The converter: the same bursts, the stream's last period included.
    if [ "$converter" = - ]; then
        echo "gst: $name: converter not built, comparison with it left out"
    else
        "$converter" -q -y --format spdif -o "$work/converter.spdif" "$raw" ||
            fail "$name: converter failed"
        same "$work/converter.spdif" "$work/ours.spdif" "$name against the converter"
    fi
    echo "gst: $name: filesrc ! ac3parse ! softrkvpass = ffmpeg spdif (last period included); filesrc alone, typefind and qtdemux too; word-swapped frames too, timestamps continuous"
}

check_wav() {
    need_ffmpeg
    need_elements filesrc filesink ac3parse wavenc
    make_stream eac3-48000-6 2
    gst filesrc location="$work/eac3-48000-6.raw" ! ac3parse ! softrkvpass ! wavenc ! \
        filesink location="$work/out.wav"
    local info
    info=$(ffprobe -v error -show_entries stream=sample_rate,channels -of default=nw=1 "$work/out.wav")
    grep -qx 'sample_rate=192000' <<<"$info" && grep -qx 'channels=2' <<<"$info" ||
        fail "wav: want 2 channels at 192000 Hz, ffprobe says: $info"
    # The WAV's data is the burst stream.
    ff -i "$work/out.wav" -f s16le -c:a pcm_s16le "$work/data.s16"
    same "$work/data.s16" "$work/eac3-48000-6.ref" "wav data"
    echo "gst: wav: 2 channels at 192000 Hz holding the E-AC-3 bursts"
}

# AC-3 at 44.1 kHz followed by E-AC-3 at 48 kHz in one file: ac3parse
# changes caps mid-stream; the output is ffmpeg's two outputs end to end.
check_caps_change() {
    need_ffmpeg
    need_elements filesrc filesink ac3parse
    make_stream ac3-44100-2 1
    make_stream eac3-48000-6 1
    cat "$work/ac3-44100-2.raw" "$work/eac3-48000-6.raw" >"$work/mixed.raw"
    cat "$work/ac3-44100-2.ref" "$work/eac3-48000-6.ref" >"$work/mixed.ref"
    gst filesrc location="$work/mixed.raw" ! ac3parse ! softrkvpass ! filesink location="$work/mixed.spdif"
    same "$work/mixed.spdif" "$work/mixed.ref" "AC-3 then E-AC-3"
    # Both kinds of burst: Pc's data type right after each stream's start.
    local at_eac3 pc_ac3 pc_eac3
    at_eac3=$(size "$work/ac3-44100-2.ref")
    pc_ac3=$(od -An -tu1 -j4 -N1 "$work/mixed.spdif" | tr -d ' ')
    pc_eac3=$(od -An -tu1 -j$((at_eac3 + 4)) -N1 "$work/mixed.spdif" | tr -d ' ')
    [ "$pc_ac3" = 1 ] && [ "$pc_eac3" = 21 ] ||
        fail "caps change: data types $pc_ac3 and $pc_eac3, want 1 and 21"
    echo "gst: caps change: AC-3 bursts (type 1) then E-AC-3 bursts (type 21), = ffmpeg"
}

check_seek() {
    local name=$1
    need_ffmpeg
    need_elements filesrc matroskademux ac3parse appsink softrkvpass
    make_stream "$name" 6
    # A cluster (and so a cue to seek to) every second.
    ff -i "$work/$name.raw" -c copy -cluster_time_limit 1000 "$work/$name.mka"
    check_program seek "$work/$name.mka" "$work/$name.ref" "$(period_of "$name")" 3.5
}

check_inspect() {
    local out="$work/inspect.out" err="$work/inspect.err"
    gst_tool gst-inspect-1.0 softrkvpass >"$out" 2>"$err" || fail "gst-inspect-1.0 softrkvpass failed: $(cat "$err")"
    [ ! -s "$err" ] || fail "gst-inspect-1.0 softrkvpass warned: $(cat "$err")"
    grep -q 'softrkvpass' "$out" && grep -q 'mode ' "$out" && grep -q 'pcm ' "$out" &&
        grep -q 'audio/x-eac3' "$out" || fail "gst-inspect-1.0 softrkvpass: $(cat "$out")"
    # The mode and the codecs are enums with their meanings; the class is no
    # decoder's, encoder's or payloader's, the rank none.
    local want
    for want in 'Enum "GstSoftrkvPassMode"' '(0): pcm' '(1): ac3 ' '(2): ac3-eac3' \
        'Enum "GstSoftrkvPassCodecs"' '(0): ac3+eac3' 'Default: 0, "ac3+eac3"' \
        'Filter/Converter/Audio' 'IEC 61937' 'Rank                     none (0)'; do
        grep -qF "$want" "$out" || fail "gst-inspect-1.0 softrkvpass lacks '$want': $(cat "$out")"
    done
    gst_tool gst-inspect-1.0 softrkv >"$out" 2>"$err" || fail "gst-inspect-1.0 softrkv failed"
    [ ! -s "$err" ] || fail "gst-inspect-1.0 softrkv warned: $(cat "$err")"
    grep -q 'libgstsoftrkv.so' "$out" || fail "plugin file is not libgstsoftrkv.so: $(cat "$out")"
    grep -Eq 'License +Apache 2.0' "$out" || fail "plugin licence is not Apache 2.0: $(cat "$out")"
    grep -Eq 'Binary package +gstreamer1.0-softrkv$' "$out" &&
        grep -Eq 'Origin URL +https://' "$out" ||
        fail "plugin package or origin: $(cat "$out")"
    echo "gst: gst-inspect-1.0 lists softrkvpass (Apache 2.0, mode an enum) with no warnings"
}

# The bundled E-AC-3 sample with every frame's stream type rewritten: the
# library passes none of it, so gst-launch-1.0 fails with the element's
# error naming why; at the end of the file, and, three copies long, before
# it. The sample itself plays.
check_passes_none() {
    local make_stream_type=$1 sample=$2 t kind name
    need_elements filesrc fakesink softrkvpass
    gst filesrc location="$sample" ! softrkvpass ! fakesink
    for t in 2 3 2x3; do
        "$make_stream_type" "$sample" "$work/type${t%x3}.eac3" "${t%x3}" ||
            fail "cannot make a stream of type ${t%x3}"
        name="type$t.eac3"
        [ "$t" != 2x3 ] || cat "$work/type2.eac3" "$work/type2.eac3" "$work/type2.eac3" >"$work/$name"
        kind="E-AC-3 frames of stream type ${t%x3} only: the library passes none"
        # Bounded: gst-launch-1.0 now and then stays in its main loop after
        # an error in preroll (any element's, ours from before this check
        # too); the error is printed by then.
        if gst_tool timeout 60 gst-launch-1.0 -q filesrc location="$work/$name" ! softrkvpass ! fakesink \
            >"$work/gst.log" 2>"$work/gst.err"; then
            fail "$name: gst-launch-1.0 exited 0"
        fi
        grep -qF "ERROR: from element /GstPipeline:pipeline0/GstSoftrkvPass:softrkvpass0: $kind" \
            "$work/gst.log" "$work/gst.err" ||
            fail "$name: no error naming why: $(cat "$work/gst.log" "$work/gst.err")"
        [ "$(grep -c 'ERROR: from element .*GstSoftrkvPass' "$work/gst.log" "$work/gst.err" |
            awk -F: '{ n += $NF } END { print n }')" = 1 ] ||
            fail "$name: more than one error from the element: $(cat "$work/gst.log" "$work/gst.err")"
    done
    echo "gst: streams of stream type 2 or 3 alone: gst-launch-1.0 fails, one error naming why; the sample plays"
}

case $check in
spdif) check_spdif "$stream" ;;
wav) check_wav ;;
caps-change) check_caps_change ;;
seek) check_seek "$stream" ;;
inspect) check_inspect ;;
passes-none) check_passes_none "$stream" "$sample" ;;
*) fail "unknown check $check" ;;
esac
