#!/usr/bin/env bash
# softrkv inspect from the command line.
#   inspect_test.sh cli TOOL SAMPLE WORK AC3      exit codes, containers,
#                                                 hostile captures, stream
#                                                 changes (no ffmpeg)
#   inspect_test.sh interop TOOL DIR NAME         a stream of the interop set:
#                                                 our output and ffmpeg's read
#                                                 back, frames and PCM compared
#   inspect_test.sh blocks TOOL MAKER WORK BLOCKS E-AC-3 frames of 1-3 blocks
set -uo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"

finish() {
    echo "inspect: $1: $checks checks, $failures failures"
    [ "$failures" -eq 0 ]
    exit $?
}

# inspect WANT_EXIT NAME ARGS...: report on NAME.out, errors on NAME.err. A
# crash (exit 128 and above) is a failure whatever was wanted.
inspect() {
    local want=$1 name=$2
    shift 2
    "$tool" inspect "$@" >"$name.out" 2>"$name.err"
    local got=$?
    if [ "$got" -ge 128 ]; then
        bad "$name: crashed (exit $got): $(tail -c 300 "$name.err")"
        return 1
    fi
    if [ "$got" -ne "$want" ]; then
        bad "$name: exit $got, want $want: $(grep -m3 anomaly "$name.out") $(head -c 300 "$name.err")"
        return 1
    fi
    ok
}
expect_anomaly() { # NAME KIND
    grep -q "anomaly at [0-9]*\( ([0-9.]* s)\)\? \[$2\]" "$1.out" && ok ||
        bad "$1: no $2 anomaly reported: $(grep -m5 anomaly "$1.out")"
}

need_ffmpeg() {
    command -v ffmpeg >/dev/null ||
        { echo "SKIPPED: ffmpeg not found: install Debian's ffmpeg"; exit 77; }
}

# The extracted frames must be the input's frames, whole, all of them but
# those of a last period short of six blocks, which has no end to close it.
#   check_extract EXTRACTED RAW PACKETS FRAMES_PER_PERIOD WHAT
check_extract() {
    local x=$1 raw=$2 packets=$3 per_period=$4 what=$5
    local got total carried
    got=$(size "$x")
    total=$(wc -l <"$packets")
    carried=$(awk -F, -v got="$got" '
        got == 0 { print 0; exit }
        $1 + $2 == got { print NR; found = 1; exit }
        END { if (!found && got != 0) print -1 }' "$packets")
    if [ "$carried" -lt 0 ]; then
        bad "$what: $got bytes extracted: not a whole number of the input's frames"
        return
    fi
    [ "$carried" -eq $((total - total % per_period)) ] && ok ||
        bad "$what: $carried of $total frames extracted"
    cmp -s -n "$got" "$x" "$raw" && ok ||
        bad "$what: extracted frames differ from the input's: $(cmp -n "$got" "$x" "$raw")"
}

# ffmpeg decodes the extracted frames to the input's PCM (its leading part
# when the last short period was left out).
#   check_pcm EXTRACTED RAW WHAT
check_pcm() {
    local x=$1 raw=$2 what=$3
    ff -i "$x" -f s16le "$x.pcm" 2>/dev/null
    [ -f "$raw.pcm" ] || ff -i "$raw" -f s16le "$raw.pcm" 2>/dev/null
    local got
    got=$(size "$x.pcm" 2>/dev/null || echo 0)
    [ "$got" -gt 0 ] && cmp -s -n "$got" "$x.pcm" "$raw.pcm" && ok ||
        bad "$what: ffmpeg decodes the extracted frames to other PCM ($got bytes)"
}

# Our converter, then inspect --extract on its output.
#   convert_and_read RAW_IN CLEAN_RAW PACKETS PER_PERIOD WHAT
convert_and_read() {
    local in=$1 raw=$2 packets=$3 per_period=$4 what=$5
    "$tool" -q --format spdif -o "$in.spdif" "$in" || {
        bad "$what: converter failed"
        return
    }
    inspect 0 "$in.read" -y --extract "$in.x" "$in.spdif" &&
        check_extract "$in.x" "$raw" "$packets" "$per_period" "$what"
}

# ---------------------------------------------------------------------------

# le32 VALUE, le16 VALUE: the bytes of VALUE, little-endian.
le32() {
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
le16() { printf "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
# wave_head RIFF|RF64 SIZE, data_chunk SIZE FILE: the file's first twelve
# bytes, and a data chunk holding FILE.
wave_head() {
    printf '%s' "$1"
    le32 "$2"
    printf 'WAVE'
}
data_chunk() {
    printf 'data'
    le32 "$1"
    cat "$2"
}
fmt_chunk() { # RATE
    printf 'fmt '
    le32 16
    le16 1
    le16 2
    le32 "$1"
    le32 $(($1 * 4))
    le16 4
    le16 16
}

run_cli() {
    local sample=$1 work=$2 ac3=$3
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work" || exit 1
    cp "$sample" in.eac3
    "$tool" -q --format spdif -o ours.spdif in.eac3 || bad "converter failed"
    "$tool" -q -o ours.wav in.eac3 || bad "converter failed"
    "$tool" -q --format spdif --byte-order be -o be.spdif in.eac3 || bad "converter failed"
    local n
    n=$(size ours.spdif)
    local rate=192000

    # Well-formed: bare, WAV, big-endian, stdin, forced order.
    inspect 0 bare ours.spdif && grep -q 'verdict       well-formed' bare.out && ok ||
        bad "bare: no well-formed verdict"
    grep -q '^burst 1 at 0: E-AC-3 (type 21), little-endian, Pc 0x0015' bare.out && ok ||
        bad "bare: first burst line: $(grep -m1 '^burst' bare.out)"
    grep -q 'frame at 8: E-AC-3 independent, bsid 16, substream 0, 48000 Hz, 6 blocks, [0-9]* bytes, CRC ok' bare.out &&
        ok || bad "bare: first frame line: $(grep -m1 'frame at' bare.out)"
    grep -q 'link rate     192000 Hz' bare.out && ok || bad "bare: link rate"
    inspect 0 wav ours.wav
    grep -q 'RIFF WAVE, PCM, 2 channels, 16 bits, 192000 Hz, data at 80' wav.out && ok ||
        bad "wav: container line: $(head -1 wav.out)"
    inspect 0 be --byte-order be be.spdif
    inspect 0 be-auto be.spdif
    inspect 0 stdin - <ours.wav
    grep -q '^input standard input: RIFF WAVE' stdin.out && ok || bad "stdin: $(head -1 stdin.out)"
    inspect 1 forced-le --byte-order le be.spdif && expect_anomaly forced-le byte_order
    # The converter's WAV written to a pipe, whose sizes stay open.
    "$tool" -q -o - in.eac3 | "$tool" inspect - >pipe.out 2>pipe.err && ok ||
        bad "pipe: $(grep -m3 anomaly pipe.out) $(cat pipe.err)"
    grep -q 'data at 80, to the end' pipe.out && ok || bad "pipe: $(head -1 pipe.out)"

    # Extraction: to a file, to stdout (report on stderr), same from the WAV.
    inspect 0 extract --extract x.eac3 ours.spdif
    inspect 0 extract-wav --extract - ours.wav
    cmp -s extract-wav.out x.eac3 && ok || bad "--extract - differs from --extract FILE"
    grep -q 'verdict       well-formed' extract-wav.err && ok ||
        bad "--extract -: the report is not on stderr"
    cmp -s -n "$(size x.eac3)" x.eac3 in.eac3 && [ "$(size x.eac3)" -gt 0 ] && ok ||
        bad "extract: not the input's frames"
    cp ours.spdif self.spdif
    inspect 1 self --extract self.spdif self.spdif
    cmp -s self.spdif ours.spdif && ok || bad "--extract over the input changed it"
    # The converter's rules: an existing file only with -y, never binary to
    # a terminal, and a failed write removes the cut file.
    echo precious >kept.eac3
    inspect 1 exists --extract kept.eac3 ours.spdif &&
        grep -q 'kept.eac3: already exists (-y replaces it)' exists.err && ok ||
        bad "--extract over an existing file: $(cat exists.err)"
    [ "$(cat kept.eac3)" = precious ] && ok || bad "--extract replaced a file without -y"
    inspect 0 replace -y --extract kept.eac3 ours.spdif && cmp -s kept.eac3 x.eac3 && ok ||
        bad "--extract -y: not replaced"
    (trap - XFSZ && ulimit -f 40 && exec "$tool" inspect --extract cut.eac3 ours.spdif) >cutx.out 2>cutx.err
    [ $? -eq 1 ] && ok || bad "--extract over a size limit: exit not 1: $(cat cutx.err)"
    grep -q 'cut.eac3: write failed: File too large; the incomplete file was removed' cutx.err &&
        [ "$(wc -l <cutx.err)" -eq 1 ] && ok || bad "--extract over a size limit: $(cat cutx.err)"
    [ -e cut.eac3 ] && bad "--extract over a size limit: cut file kept" || ok
    if [ -w /dev/full ]; then
        inspect 1 full --extract /dev/full ours.spdif &&
            grep -q '/dev/full: write failed: No space left' full.err && ok || bad "--extract /dev/full: $(cat full.err)"
    fi
    if command -v script >/dev/null; then
        script -qec "$tool inspect --extract - ours.spdif" /dev/null </dev/null >tty.out 2>&1
        [ $? -eq 1 ] && grep -q 'standard output is a terminal' tty.out && ok ||
            bad "--extract - on a terminal: $(head -c 300 tty.out)"
        grep -q "$(printf '\x0b\x77')" tty.out && bad "--extract - wrote frames to the terminal" || ok
    fi

    # --summary: the totals and the verdict, no line per burst.
    inspect 0 summary --summary ours.spdif
    grep -q '^burst ' summary.out && bad "--summary printed bursts" || ok
    grep -q '^  verdict       well-formed$' summary.out && grep -q '^  frames ' summary.out && ok ||
        bad "--summary: $(cat summary.out)"
    inspect 0 summary-json --summary --json ours.spdif
    grep -q '"bursts":\[' summary-json.out && bad "--summary --json lists bursts" || ok
    grep -q '^{"schema":2,' summary-json.out && grep -q '"well_formed":true}}$' summary-json.out && ok ||
        bad "--summary --json: $(head -c 300 summary-json.out)"
    [ "$(wc -l <summary-json.out)" -le 3 ] && ok || bad "--summary --json: $(wc -l <summary-json.out) lines"
    # A file name that is not UTF-8 still gives valid JSON.
    cp ours.spdif "$(printf 'caf\xe9.spdif')"
    inspect 0 latin1 --summary --json "$(printf 'caf\xe9.spdif')"
    grep -q "\"input\":\"caf$(printf '\xef\xbf\xbd').spdif\"" latin1.out && ok ||
        bad "--json of a Latin-1 name: $(head -c 100 latin1.out | od -c | head -3)"

    # Containers: RF64 with ds64, RIFF with open sizes, extensible, LIST
    # before data, a data size beyond the input.
    {
        wave_head RF64 0xFFFFFFFF
        printf 'ds64'
        le32 28
        le32 $((n + 36 + 36)) && le32 0
        le32 "$n" && le32 0
        le32 $((n / 4)) && le32 0
        le32 0
        fmt_chunk $rate
        data_chunk 0xFFFFFFFF ours.spdif
    } >rf64.wav
    inspect 0 rf64 --extract rf64.x rf64.wav && cmp -s rf64.x x.eac3 && ok ||
        bad "rf64: frames differ"
    grep -q "RF64 WAVE, PCM, 2 channels, 16 bits, 192000 Hz, data at 80, $n bytes" rf64.out &&
        ok || bad "rf64: container line: $(head -1 rf64.out)"
    {
        wave_head RIFF 0xFFFFFFFF
        fmt_chunk $rate
        printf 'LIST'
        le32 5
        printf 'abcde\0'
        data_chunk 0xFFFFFFFF ours.spdif
    } >open.wav
    inspect 0 open open.wav && grep -q 'data at 58, to the end' open.out && ok ||
        bad "open sizes: $(head -1 open.out)"
    {
        wave_head RIFF $((n + 60))
        printf 'fmt '
        le32 40
        le16 0xFFFE && le16 2 && le32 $rate && le32 $((rate * 4)) && le16 4 && le16 16
        le16 22 && le16 16 && le32 3
        printf '\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
        data_chunk "$n" ours.spdif
    } >ext.wav
    inspect 0 extensible ext.wav && grep -q 'extensible, PCM' extensible.out && ok ||
        bad "extensible: $(head -1 extensible.out)"
    {
        wave_head RIFF $((n + 36))
        fmt_chunk 48000
        data_chunk $((n + 100000)) ours.spdif
    } >short.wav
    inspect 1 short-data short.wav && expect_anomaly short-data container &&
        expect_anomaly short-data sample_rate

    # Hostile captures: each reports its anomaly, none crashes.
    head -c $((n - 24576 + 500)) ours.spdif >cut.spdif
    inspect 1 cut cut.spdif && expect_anomaly cut cut
    head -c $((n - 24576 + 6)) ours.spdif >cut-preamble.spdif
    inspect 1 cut-preamble cut-preamble.spdif && expect_anomaly cut-preamble cut
    { head -c 30000 ours.spdif; tail -c +30002 ours.spdif; } >dropped.spdif
    inspect 1 dropped dropped.spdif && expect_anomaly dropped misaligned &&
        expect_anomaly dropped period
    { head -c 24582 ours.spdif; printf '\xff\xff'; tail -c +24585 ours.spdif; } >pd.spdif
    inspect 1 pd pd.spdif && expect_anomaly pd pd_room
    { head -c $((24576 * 10)) ours.spdif; tail -c +$((24576 * 10 + 1)) be.spdif; } >mixed.spdif
    inspect 1 mixed mixed.spdif && expect_anomaly mixed byte_order
    head -c 200000 /dev/urandom >random.bin
    inspect 1 random random.bin && expect_anomaly random no_burst
    : >empty
    inspect 1 empty empty && expect_anomaly empty no_burst
    inspect 1 empty-json --json empty
    grep -q '"well_formed":false' empty-json.out && ok || bad "empty --json: $(cat empty-json.out)"
    # A byte of a frame changed: its CRC fails.
    { head -c 100 ours.spdif; printf '\x5a'; tail -c +102 ours.spdif; } >crc.spdif
    inspect 1 crc crc.spdif && expect_anomaly crc crc
    # Stuffing not zero, and a gap between periods.
    { head -c 20000 ours.spdif; printf '\x01'; tail -c +20002 ours.spdif; } >stuff.spdif
    inspect 1 stuffing stuff.spdif && expect_anomaly stuffing stuffing
    { head -c 24576 ours.spdif; head -c 4096 /dev/zero; tail -c +24577 ours.spdif; } >gap.spdif
    inspect 1 gap gap.spdif && expect_anomaly gap gap
    # A capture that starts mid-burst is read from its first whole burst.
    tail -c +1001 ours.spdif >late.spdif
    inspect 0 late late.spdif && grep -q 'lead-in       23576 bytes' late.out && ok ||
        bad "late start: $(grep lead-in late.out)"

    # A stream change, as the converter writes one with --format spdif and
    # exit 0, is read as one: no anomaly.
    cat "$ac3" in.eac3 >change.in
    "$tool" -q --format spdif -o change.spdif change.in && ok || bad "converter failed on a stream change"
    inspect 0 change change.spdif && grep -q '^  streams       2 (1 change)$' change.out &&
        grep -q '^    stream change at [0-9]* ([0-9.]* s): AC-3 at 48000 Hz to E-AC-3 at 48000 Hz, link rate 192000 Hz$' change.out &&
        ok || bad "stream change: $(grep -A1 streams change.out)"
    # Files that are no IEC 61937 stream at all are refused, with the hint.
    { printf '\x1a\x45\xdf\xa3'; head -c 5000 /dev/urandom; } >film.mkv
    { printf '\0\0\0\x20ftypisom'; head -c 5000 /dev/zero; } >film.mp4
    for f in film.mkv:"a Matroska file" film.mp4:"an MP4 / QuickTime file" in.eac3:"an E-AC-3 elementary stream"; do
        inspect 1 refused "${f%%:*}" && [ "$(wc -l <refused.err)" -eq 1 ] &&
            grep -qF "${f%%:*}: ${f#*:}, not an IEC 61937 stream; convert it with softrkv first (softrkv -o out.wav ${f%%:*})" refused.err &&
            [ ! -s refused.out ] && ok || bad "${f%%:*}: $(cat refused.err)"
    done
    # frames_extracted only with --extract.
    inspect 0 counted --summary --json --extract counted.eac3 ours.spdif
    grep -q '"frames_extracted":94,' counted.out && ok || bad "--extract: no frames_extracted"
    grep -q frames_extracted summary-json.out && bad "frames_extracted without --extract" || ok

    # JSON: one document with the bursts and the summary.
    inspect 0 json --json ours.spdif
    [ "$(grep -o '"number":' json.out | wc -l)" -eq "$(grep -c '^burst' bare.out)" ] && ok ||
        bad "json: burst count differs from the text report"
    grep -q '"well_formed":true}}$' json.out && ok || bad "json: no well-formed summary"

    # Bad command lines: exit 2, one line on stderr.
    local args
    for args in "" "--json" "--bogus ours.spdif" "--byte-order xx ours.spdif" \
        "--extract" "--byte-order" "a b" "--json=1 ours.spdif" "-x ours.spdif"; do
        # shellcheck disable=SC2086
        inspect 2 usage $args && [ "$(wc -l <usage.err)" -eq 1 ] && ok ||
            bad "usage '$args': $(cat usage.err)"
    done
    inspect 0 help --help && grep -q '^Usage: softrkv inspect' help.out && ok ||
        bad "--help"
    inspect 1 missing no-such-file && grep -q 'no such file' missing.err && ok ||
        bad "missing file: $(cat missing.err)"
    inspect 1 directory . && grep -q 'is a directory' directory.err && ok ||
        bad "directory: $(cat directory.err)"
    finish cli
}

# with_junk SOURCE OFFSETS: SOURCE with stray bytes before each offset
# listed and at the end: odd lengths, a lone sync word, half a preamble.
with_junk() {
    local src=$1 from=0 pos k=0
    while read -r pos; do
        [ "$pos" -gt "$from" ] && dd if="$src" bs=64K iflag=skip_bytes,count_bytes \
            skip="$from" count=$((pos - from)) status=none
        case $((k % 3)) in
        0) printf '\x00' ;;
        1) printf '\x0b\x77\x12' ;;
        2) printf 'stray!\x72\xf8' ;;
        esac
        k=$((k + 1))
        from=$pos
    done <"$2"
    tail -c +$((from + 1)) "$src"
    printf '\x0b'
}

# A stream of the interop set (made by interop.sh make): our output from the
# clean, word-swapped and stray-byte copies, our WAV, and ffmpeg's own
# bursts in both word orders.
run_interop() {
    local dir=$1 name=$2
    need_ffmpeg
    local raw="$dir/$name.raw" packets="$dir/$name.packets"
    [ -s "$raw" ] && [ -s "$packets" ] || { bad "$name: no stream made (fixture failed?)"; finish "$name"; }
    local work="$dir/$name.inspect"
    rm -rf "$work"
    mkdir -p "$work"
    cp "$raw" "$work/clean.raw"
    dd if="$raw" of="$work/swapped.raw" conv=swab status=none
    # Stray bytes before every fifth frame and at the end, in both orders.
    awk -F, 'NR % 5 == 1 { print $2 }' "$packets" >"$work/junk-at"
    with_junk "$raw" "$work/junk-at" >"$work/junk.raw"
    with_junk "$work/swapped.raw" "$work/junk-at" >"$work/junk-swapped.raw"

    for variant in clean swapped junk junk-swapped; do
        convert_and_read "$work/$variant.raw" "$raw" "$packets" 1 "$name $variant"
    done
    check_pcm "$work/clean.raw.x" "$raw" "$name"
    "$tool" -q -o "$work/ours.wav" "$raw" || bad "$name: converter failed (wav)"
    inspect 0 "$work/wav" "$work/ours.wav"

    # ffmpeg's bursts carry every frame.
    inspect 0 "$work/ffmpeg" --extract "$work/ffmpeg.x" "$dir/$name.ref.spdif" &&
        { cmp -s "$work/ffmpeg.x" "$raw" && ok || bad "$name: frames from ffmpeg's bursts differ"; }
    inspect 0 "$work/ffmpeg-be" --extract "$work/ffmpeg-be.x" "$dir/$name.ref-be.spdif" &&
        { cmp -s "$work/ffmpeg-be.x" "$raw" && ok || bad "$name: frames from ffmpeg's big-endian bursts differ"; }
    finish "$name"
}

# E-AC-3 frames of fewer blocks: several frames per burst.
run_blocks() {
    local maker=$1 work=$2 blocks=$3
    need_ffmpeg
    rm -rf "$work"
    mkdir -p "$work"
    tone eac3 48000 6 384k 2 "$work/six.eac3" || bad "ffmpeg made no stream"
    "$maker" "$work/six.eac3" "$work/in.eac3" "$blocks" || bad "cannot make $blocks-block frames"
    convert_and_read "$work/in.eac3" "$work/in.eac3" "$work/in.eac3.packets" \
        $((6 / blocks)) "$blocks-block E-AC-3"
    local words="$blocks blocks"
    [ "$blocks" = 1 ] && words="1 block"
    grep -q "^  frame at .* $words, " "$work/in.eac3.read.out" && ok ||
        bad "$blocks-block frames not reported as such"
    [ "$(grep -c '^burst' "$work/in.eac3.read.out")" -gt 0 ] &&
        [ "$(grep -A$((6 / blocks)) -m1 '^burst' "$work/in.eac3.read.out" | grep -c 'frame at')" -eq $((6 / blocks)) ] &&
        ok || bad "a burst does not carry $((6 / blocks)) frames"
    check_pcm "$work/in.eac3.x" "$work/in.eac3" "$blocks-block E-AC-3"
    # Word-swapped input.
    dd if="$work/in.eac3" of="$work/swapped.eac3" conv=swab status=none
    convert_and_read "$work/swapped.eac3" "$work/in.eac3" "$work/in.eac3.packets" \
        $((6 / blocks)) "$blocks-block E-AC-3 word-swapped"
    finish "$blocks-block"
}

mode=${1:-}
tool=${2:-}
case $mode in
cli) run_cli "$3" "$4" "$5" ;;
interop) run_interop "$3" "$4" ;;
blocks) run_blocks "$3" "$4" "$5" ;;
*)
    echo "usage: inspect_test.sh cli|interop|blocks TOOL ..." >&2
    exit 2
    ;;
esac
