#!/usr/bin/env bash
# The converter's command line: outputs, modes, logging, errors and exit
# codes, and that the input is never changed.
#   cli_test.sh TOOL SAMPLE WORKDIR MAKE_CORE_DEPENDENT VERSION MAKE_STREAM_TYPE
set -uo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"
tool=$1
sample=$2
work=$3
make_core_dependent=$4
version=$5
make_stream_type=$6
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
zeros_only() { [ "$(tr -d '\0' <"$1" | wc -c)" -eq 0 ]; }

# run NAME WANT_EXIT ARGS...: the converter, stdout to NAME.out, stderr to
# NAME.err
run() { run_checked "$1" "$2" "$tool" "${@:3}"; }
expect_one_line() {
    [ "$(wc -l <"$1.err")" -eq 1 ] && ok || bad "$1: want one error line, got: $(cat "$1.err")"
}

cp "$sample" input.eac3
sum_before=$(cksum <"$sample")

# The sample has 94 E-AC-3 frames of six blocks: 94 periods, the last one
# brought out at the end of the input.
periods=94
eac3_burst=24576
wav_header=80

# ---- Outputs ----------------------------------------------------------------

mkdir empty && (cd empty && "$tool" ../input.eac3 >../default.out 2>../default.err) &&
    ok || bad "run without -o failed: $(cat default.err)"
[ -z "$(ls -A empty)" ] && ok || bad "without -o a file was written: $(ls empty)"
expect_err default "input.eac3 -> (no output file)"
expect_err default "frames in    94 (E-AC-3 independent 94)"
expect_err default "mode         2: AC-3 and E-AC-3 bursts"
expect_err default "periods out  $periods, 3.008 s"
expect_err default "E-AC-3 (type 21) $periods"
grep -qiE 'status|no period yet' default.err && bad "summary shows library status codes: $(cat default.err)" || ok
grep -q SoftRKV default.err && bad "library INFO lines shown by default" || ok

if run wav 0 -o out.wav input.eac3; then
    [ "$(size out.wav)" -eq $((wav_header + periods * eac3_burst)) ] && ok ||
        bad "wav: $(size out.wav) bytes"
    [ "$(head -c 4 out.wav)" = RIFF ] && ok || bad "wav: no RIFF"
    [ "$(u32 out.wav 4)" = $(($(size out.wav) - 8)) ] && ok || bad "wav: RIFF size $(u32 out.wav 4)"
    [ "$(u32 out.wav 60)" = 192000 ] && ok || bad "wav: rate $(u32 out.wav 60), want 4 x 48000"
    [ "$(u32 out.wav 76)" = $((periods * eac3_burst)) ] && ok || bad "wav: data size $(u32 out.wav 76)"
fi

expect_err wav "output       $((wav_header + periods * eac3_burst)) bytes (80-byte WAV header, $((periods * eac3_burst)) of data)"

run spdif 0 -q --format spdif -o out.spdif input.eac3 &&
    { tail -c +$((wav_header + 1)) out.wav | cmp -s - out.spdif && ok || bad "spdif is not the WAV's data"; }
[ -s spdif.err ] && bad "-q still printed: $(cat spdif.err)" || ok
# First burst: Pa Pb, Pc 21, Pd = the frame's bytes.
[ "$(od -A n -t x1 -N 6 out.spdif | tr -d ' ')" = 72f81f4e1500 ] && ok ||
    bad "spdif: first burst preamble $(od -A n -t x1 -N 8 out.spdif)"

run be 0 -q --format spdif --byte-order be -o be.spdif input.eac3 &&
    { dd if=out.spdif conv=swab status=none | cmp -s - be.spdif && ok ||
        bad "--byte-order be is not the word-swapped little-endian output"; }

"$tool" -q --format spdif -o stdin.spdif - <"$sample" 2>stdin.err &&
    cmp -s stdin.spdif out.spdif && ok || bad "stdin input differs: $(cat stdin.err)"
# Without INPUT standard input is read when it is not a terminal.
cat "$sample" | "$tool" -q --format spdif -o noinput.spdif 2>noinput.err &&
    cmp -s noinput.spdif out.spdif && ok || bad "piped stdin without INPUT: $(cat noinput.err)"
"$tool" -q --format spdif -o - input.eac3 >stdout.spdif 2>stdout.err &&
    cmp -s stdout.spdif out.spdif && ok || bad "stdout output differs: $(cat stdout.err)"
# A WAV into a pipe cannot be rewound: both sizes say "to the end".
"$tool" -q -o - input.eac3 2>pipe.err | cat >pipe.wav
[ "$(u32 pipe.wav 4)" = 4294967295 ] && [ "$(u32 pipe.wav 76)" = 4294967295 ] && ok ||
    bad "piped wav: sizes $(u32 pipe.wav 4) $(u32 pipe.wav 76)"
tail -c +$((wav_header + 1)) pipe.wav | cmp -s - out.spdif && ok || bad "piped wav: data differs"
# Appending to a file is no place to rewind to either.
: >append.wav
"$tool" -q -o - input.eac3 2>append.err >>append.wav
cmp -s append.wav pipe.wav && ok || bad "wav appended to stdout: header rewritten into the data"

dd if="$sample" of=swapped.eac3 conv=swab status=none
run swapped 0 --format spdif -o swapped.spdif swapped.eac3 &&
    { cmp -s swapped.spdif out.spdif && ok || bad "word-swapped input changes the output"; }
expect_err swapped "94 word-swapped"

# AC-3 cores with E-AC-3 dependent frames leave in E-AC-3 bursts: the WAV
# states the rate of those, not the first frame's AC-3 rate.
"$make_core_dependent" mixed.ac3 10 || bad "cannot make the core + dependent stream"
if run mixed 0 -o mixed.wav mixed.ac3; then
    expect_err mixed "E-AC-3 (type 21) 10"
    [ "$(u32 mixed.wav 60)" = 192000 ] && ok || bad "mixed: rate $(u32 mixed.wav 60), want 192000"
    [ "$(size mixed.wav)" -eq $((wav_header + 10 * eac3_burst)) ] && ok || bad "mixed: $(size mixed.wav) bytes"
fi

# A last frame cut short is named as such, not as garbage.
head -c -700 "$sample" >cut.eac3
run cut 0 --format spdif -o cut.spdif cut.eac3 &&
    expect_err cut "incomplete   last frame: " &&
    { grep -q garbage cut.err && bad "cut last frame reported as garbage" || ok; }
[ "$(size cut.spdif)" -eq $((93 * eac3_burst)) ] && ok || bad "cut: $(size cut.spdif) bytes"

# Without --format the extension of -o decides; --format wins over it.
for ext in spdif iec61937 RAW; do
    run "ext-$ext" 0 -q -o "ext.$ext" input.eac3 &&
        { cmp -s "ext.$ext" out.spdif && ok || bad "-o ext.$ext: not the bare burst stream"; }
done
run ext-wav 0 -q -o ext.WAV input.eac3 && { cmp -s ext.WAV out.wav && ok || bad "-o ext.WAV: not a WAV"; }
# An extension the tool does not write is refused, naming those it does and
# --format; a name without one is a WAV, and --format writes any name.
for ext in ac3 mka out; do
    run "ext-refused-$ext" 2 -o "film.$ext" input.eac3 &&
        expect_err "ext-refused-$ext" "-o film.$ext: softrkv writes no .$ext files, only .wav (a WAV) and .spdif, .iec61937 or .raw" &&
        expect_err "ext-refused-$ext" "--format wav|spdif" && expect_one_line "ext-refused-$ext"
    [ -e "film.$ext" ] && bad "-o film.$ext: written" || ok
done
run ext-none 0 -q -o ext-none input.eac3 && { cmp -s ext-none out.wav && ok || bad "-o ext-none: not the default WAV"; }
run ext-other 0 -q --format wav -o ext.out input.eac3 && { cmp -s ext.out out.wav && ok || bad "--format wav -o ext.out: not a WAV"; }
run ext-given 0 -q --format wav -o given.spdif input.eac3 &&
    { cmp -s given.spdif out.wav && ok || bad "--format wav -o x.spdif: not a WAV"; }

# An input that already holds bursts is refused, with the way to read it.
for burst_input in out.spdif out.wav; do
    run "iec-$burst_input" 1 -o iec.wav "$burst_input" &&
        expect_err "iec-$burst_input" "$burst_input: already an IEC 61937 stream (E-AC-3 bursts" &&
        expect_err "iec-$burst_input" "read it with softrkv inspect (--extract gives its frames)" &&
        expect_one_line "iec-$burst_input"
done
tail -c +1001 out.spdif >late.spdif
run iec-late 1 late.spdif && expect_err iec-late "already an IEC 61937 stream"
[ -e iec.wav ] && bad "IEC 61937 input: output created" || ok

run list 0 --list-tracks input.eac3 &&
    { grep -qx '  track 0  eac3   48000 Hz  6 channels' list.out && ok || bad "--list-tracks: $(cat list.out)"; }
# An elementary stream has track 0 only: another is refused, listing too.
for args in "--track 1 input.eac3" "--list-tracks --track 1 input.eac3"; do
    # shellcheck disable=SC2086
    run track1 1 $args && expect_err track1 "an elementary stream has one track, track 0"
done
run track-lang 1 --track ger input.eac3 &&
    expect_err track-lang "an elementary stream has one track, track 0, in no stated language"
# A track is digits only, as softrkv play takes it.
for value in +1 " 1" -1 1x; do
    run track-value 2 --track "$value" input.eac3 &&
        expect_err track-value "--track needs a track number from 0, not '$value'"
done

# Several inputs with --output-dir: DIR/<name>.wav each, one line each, the
# worst status.
mkdir outdir
cp input.eac3 second.eac3
if run several 0 --output-dir outdir input.eac3 ./second.eac3; then
    cmp -s outdir/input.wav out.wav && cmp -s outdir/second.wav out.wav && ok ||
        bad "--output-dir: outputs differ: $(ls outdir)"
    [ "$(wc -l <several.err)" -eq 2 ] && ok || bad "--output-dir: not one line per input: $(cat several.err)"
    expect_err several "softrkv: input.eac3 -> outdir/input.wav: $periods periods of E-AC-3 at 48000 Hz, 3.008 s, $(size out.wav) bytes"
fi
run several-spdif 0 -q --format spdif --output-dir outdir/ input.eac3 &&
    { cmp -s outdir/input.spdif out.spdif && ok || bad "--output-dir --format spdif: $(ls outdir)"; }
run several-worst 1 --output-dir outdir -y no-such.ac3 input.eac3 &&
    expect_err several-worst "no-such.ac3: no such file" &&
    expect_err several-worst "input.eac3 -> outdir/input.wav"
run several-exists 1 --output-dir outdir input.eac3 && expect_err several-exists "outdir/input.wav: already exists"
run several-clash 2 --output-dir outdir input.eac3 sub/input.ac3 &&
    expect_err several-clash "would both be written to outdir/input.wav" && expect_one_line several-clash
run several-o 2 --output-dir outdir -o x.wav input.eac3 && expect_one_line several-o
run several-stdin 2 --output-dir outdir - && expect_one_line several-stdin
# A missing DIR is made, with its missing parents; a file in the way is not.
run several-mkdir 0 -q --output-dir made/sub/dir input.eac3 &&
    { cmp -s made/sub/dir/input.wav out.wav && ok || bad "--output-dir made/sub/dir: $(ls -R made)"; }
echo file >a-file
run several-notdir 1 --output-dir a-file input.eac3 && expect_err several-notdir "a-file: is not a directory" &&
    expect_one_line several-notdir
run several-underfile 1 --output-dir a-file/sub input.eac3 &&
    expect_err several-underfile "a-file/sub: cannot create the directory: Not a directory" &&
    expect_one_line several-underfile
# No output is another input of the batch, whatever link leads there: a
# symbolic link (links/k.wav -> ../m.eac3) or a hard one, with -y, one
# input after the other or at once; that input is left as it was and
# converted itself.
mkdir links
cp input.eac3 k.eac3
cp input.eac3 m.eac3
cp input.eac3 h.eac3
ln -s ../m.eac3 links/k.wav
ln m.eac3 links/h.wav
for jobs in 1 3; do
    run "several-link-$jobs" 1 -y -j "$jobs" --output-dir links k.eac3 m.eac3 h.eac3 &&
        expect_err "several-link-$jobs" "links/k.wav: is the input file m.eac3; choose another output" &&
        expect_err "several-link-$jobs" "links/h.wav: is the input file m.eac3; choose another output" &&
        expect_err "several-link-$jobs" "m.eac3 -> links/m.wav: $periods periods"
    cmp -s m.eac3 input.eac3 && ok || bad "several-link-$jobs: an input was written over"
    cmp -s links/m.wav out.wav && ok || bad "several-link-$jobs: links/m.wav: $(size links/m.wav) bytes"
    rm -f links/m.wav
done

# ---- -j: several conversions at once -----------------------------------------

# Each output is a run of its own; the lines come in input order whatever
# finishes first: the first input is the longest, a bad one sits between
# good ones, and one output exists already (refused without -y).
for _ in $(seq 40); do cat "$sample"; done >jobs-long.eac3
head -c 20000 /dev/urandom | tr -d '\013' >jobs-noise.bin
jobs_in="jobs-long.eac3 mixed.ac3 jobs-noise.bin swapped.eac3 cut.eac3 input.eac3"
mkdir jobs-single jobs-out
for in in $jobs_in; do
    "$tool" -q -o "jobs-single/${in%.*}.wav" "$in" 2>/dev/null
done
echo precious >jobs-out/input.wav
for jobs in 1 3 6; do
    rm -f jobs-out/*.wav && echo precious >jobs-out/input.wav
    # shellcheck disable=SC2086
    run "jobs-$jobs" 1 -j "$jobs" --output-dir jobs-out $jobs_in || continue
    for in in jobs-long.eac3 mixed.ac3 swapped.eac3 cut.eac3; do
        cmp -s "jobs-out/${in%.*}.wav" "jobs-single/${in%.*}.wav" && ok ||
            bad "-j $jobs: jobs-out/${in%.*}.wav is not what a run of its own writes"
    done
    [ -e jobs-out/jobs-noise.wav ] && bad "-j $jobs: a failed input left an output" || ok
    [ "$(cat jobs-out/input.wav)" = precious ] && ok || bad "-j $jobs: existing output changed without -y"
    sed 's/^softrkv: //; s/ ->.*//; s/: .*//' "jobs-$jobs.err" >"jobs-$jobs.order"
    printf '%s\n' jobs-long.eac3 mixed.ac3 jobs-noise.bin swapped.eac3 cut.eac3 jobs-out/input.wav |
        cmp -s - "jobs-$jobs.order" && ok || bad "-j $jobs: lines not in input order: $(cat "jobs-$jobs.err")"
done
# Each input's lines whole, even past what a report may hold back: here a
# few MiB of library messages each.
"$tool" -q --log-level verbose -o /dev/null jobs-long.eac3 2>jobs-long-alone.err
cp jobs-long.eac3 jobs-long2.eac3
if run jobs-verbose 0 -j 2 -y -q --log-level verbose --output-dir jobs-out jobs-long.eac3 jobs-long2.eac3; then
    cat jobs-long-alone.err jobs-long-alone.err | cmp -s - jobs-verbose.err && ok ||
        bad "-j 2 --log-level verbose: the lines are not each input's in turn"
fi
for value in 0 x -1 4097; do
    run jobs-value 2 -j "$value" --output-dir jobs-out input.eac3 &&
        expect_err jobs-value "--jobs needs a number of conversions from 1 to 4096, not '$value'"
done
run jobs-alone 2 -j 2 input.eac3 && expect_err jobs-alone "--jobs converts the inputs of --output-dir" &&
    expect_one_line jobs-alone

# A WAV into a pipe states the rate the first period settled, as the file
# does: the two differ only in the sizes a pipe cannot know.
open_sizes() { # WAV: the bytes with both 32-bit sizes blanked
    { head -c 4 "$1"; printf '\377\377\377\377'; tail -c +9 "$1" | head -c 68
      printf '\377\377\377\377'; tail -c +81 "$1"; } | od -A n -t x1 | tr -d ' \n'
}
for args in "--mode 1 input.eac3" "mixed.ac3"; do
    # shellcheck disable=SC2086
    "$tool" -q -y -o piped-file.wav $args 2>/dev/null &&
        "$tool" -q -o - $args 2>/dev/null | cat >piped.wav
    [ "$(open_sizes piped.wav)" = "$(open_sizes piped-file.wav)" ] && ok ||
        bad "$args: the piped WAV is not the file's (rates $(u32 piped.wav 60), $(u32 piped-file.wav 60))"
done

# ---- Codec or rate changes --------------------------------------------------

# AC-3 (cores with dependent frames) then E-AC-3: a new stream at the change.
cat mixed.ac3 "$sample" >change.ac3
change_at=$(size mixed.ac3)
if run change_spdif 0 --format spdif -o change.spdif change.ac3; then
    expect_err change_spdif "new stream   at byte $change_at (0.320 s): E-AC-3 at 48000 Hz"
    cmp -s <(tail -c +$((10 * eac3_burst + 1)) change.spdif) out.spdif && ok ||
        bad "after the change the output is not the second stream's"
    [ "$(size change.spdif)" -eq $(((10 + periods) * eac3_burst)) ] && ok ||
        bad "change: $(size change.spdif) bytes"
fi
# A WAV states one rate: it ends before the change, valid.
if run change_wav 1 -o change.wav change.ac3; then
    expect_err change_wav "change.ac3: the stream changes at byte $change_at (0.320 s) from AC-3 at 48000 Hz to E-AC-3 at 48000 Hz; change.wav ends there"
    cmp -s change.wav mixed.wav && ok || bad "cut wav is not the first stream's wav"
fi

# ---- Modes and PCM ----------------------------------------------------------

if run mode0 0 --mode 0 -o mode0.wav --pcm pcm.wav input.eac3; then
    [ "$(size mode0.wav)" -eq $wav_header ] && ok || bad "mode 0: $(size mode0.wav) bytes, want an empty WAV"
    expect_err mode0 "mode         0: PCM silence only, no bursts"
    expect_err mode0 "periods without a burst $periods"
    expect_err mode0 "warning: mode0.wav holds only a WAV header"
    [ "$(size pcm.wav)" -eq $((wav_header + periods * 6144)) ] && ok || bad "pcm: $(size pcm.wav) bytes"
    [ "$(u32 pcm.wav 60)" = 48000 ] && ok || bad "pcm: rate $(u32 pcm.wav 60)"
    tail -c +$((wav_header + 1)) pcm.wav >pcm.data && zeros_only pcm.data && ok || bad "pcm: not silence"
fi
run mode0q 0 -q --mode 0 -o mode0q.wav input.eac3 &&
    { [ -s mode0q.err ] && bad "-q still warns: $(cat mode0q.err)" || ok; }
if run mode1 0 --mode 1 --format spdif -o mode1.spdif --pcm pcm.raw input.eac3; then
    [ "$(size mode1.spdif)" -eq $((periods * 6144)) ] && zeros_only mode1.spdif && ok ||
        bad "mode 1 E-AC-3: want $periods zero 6144-byte areas, got $(size mode1.spdif) bytes"
    expect_err mode1 "zero-filled periods $periods"
    [ "$(size pcm.raw)" -eq $((periods * 6144)) ] && ok || bad "bare pcm: $(size pcm.raw) bytes"
fi
run mode3 0 --mode 3 --format spdif -o mode3.spdif input.eac3 &&
    { [ "$(size mode3.spdif)" -eq 0 ] && ok || bad "mode 3 E-AC-3: $(size mode3.spdif) bytes"; }
expect_err mode3 "mode         3: AC-3 bursts; nothing for E-AC-3 periods"
expect_err mode3 "warning: mode3.spdif holds nothing"

# Frames the library makes no period of, and so passes none of: a failure
# that says why, whatever the mode, and no file left behind.
for t in 1:"E-AC-3 dependent frames" 2:"E-AC-3 frames of stream type 2" 3:"E-AC-3 frames of stream type 3"; do
    "$make_stream_type" input.eac3 "type${t%%:*}.eac3" "${t%%:*}" || bad "cannot make the stream of type ${t%%:*}"
    for mode in 2 0; do
        name=type${t%%:*}-mode$mode
        run "$name" 1 --mode "$mode" -o "$name.wav" --pcm "$name-pcm.wav" "type${t%%:*}.eac3" &&
            expect_err "$name" "softrkv: type${t%%:*}.eac3: ${t#*:} only: the library passes none" &&
            expect_one_line "$name"
        [ -e "$name.wav" ] || [ -e "$name-pcm.wav" ] && bad "$name: a file was left behind" || ok
    done
    # A link of AC-3 only drops them before the library: the same.
    run "type${t%%:*}-ac3" 1 --codecs ac3 "type${t%%:*}.eac3" &&
        expect_err "type${t%%:*}-ac3" "softrkv: type${t%%:*}.eac3: ${t#*:} only: the library passes none"
done

# ---- Library log ------------------------------------------------------------

run info 0 -v input.eac3 && expect_err info "I/SoftRKV: ddp_decoder_init::"
grep -q '^V/SoftRKV' info.err && bad "-v shows VERBOSE lines" || ok
run verbose 0 --log-level verbose input.eac3 && expect_err verbose "V/SoftRKV: [=====]--[rkv_process::"
run none 0 -vv --log-level none input.eac3
grep -q SoftRKV none.err && bad "--log-level none still shows library lines" || ok

# ---- Errors: one line, non-zero exit, nothing written -------------------------

run missing 1 -o m.wav no-such-file.ac3 && expect_err missing "no-such-file.ac3: no such file" &&
    expect_one_line missing
[ -e m.wav ] && bad "missing input: output created" || ok

mkdir adir
run dir 1 adir && expect_err dir "adir: is a directory" && expect_one_line dir
# Opens, then fails to read.
run unreadable 1 /proc/self/mem && expect_err unreadable "read error" &&
    expect_one_line unreadable

head -c 20000 /dev/urandom | tr -d '\013' >noise.bin
run noframe 1 -o n.wav noise.bin && expect_err noframe "noise.bin: no AC-3 or E-AC-3 frame found" &&
    expect_one_line noframe
[ -e n.wav ] && bad "no frame: output created" || ok
: >empty.ac3
run emptyfile 1 empty.ac3 && expect_err emptyfile "no AC-3 or E-AC-3 frame found"

# A container without libavformat: refused with the command that extracts
# the track. (With libavformat the container tests cover it.)
if ! "$tool" --version | grep -q 'containers through'; then
    { printf '\x1a\x45\xdf\xa3' && cat "$sample"; } >fake.mkv
    run container 1 -o c.wav fake.mkv &&
        expect_err container "fake.mkv: a Matroska file, and this softrkv was built without libavformat" &&
        expect_err container "ffmpeg -i fake.mkv -map 0:a:0 -c copy -f eac3 out.eac3" &&
        expect_one_line container
    [ -e c.wav ] && bad "container refused: output created" || ok
fi

# Every command words a failure alike: one line, "<command>: ...", even
# where a file name holds a line break.
one_style() { # NAME WANT_EXIT COMMAND ARGS...
    local name=$1 want=$2 command=$3
    shift 3
    run "$name" "$want" "$@" && expect_one_line "$name" &&
        { grep -q "^$command: [^ ]" "$name.err" && ok || bad "$name: not '$command: ...': $(cat "$name.err")"; }
}
one_style style-convert 1 softrkv $'no\nsuch.ac3'
one_style style-convert-usage 2 softrkv --frobnicate
one_style style-inspect 1 "softrkv inspect" inspect $'no\nsuch.spdif'
one_style style-inspect-usage 2 "softrkv inspect" inspect --frobnicate
one_style style-play 1 "softrkv play" play $'no\nsuch.ac3'
one_style style-play-usage 2 "softrkv play" play --frobnicate

run self 1 --format spdif -o input.eac3 input.eac3 && expect_err self "is the input file" && expect_one_line self
run selfpcm 1 --pcm ./input.eac3 -o x.wav input.eac3 && expect_err selfpcm "is the input file"
cmp -s input.eac3 "$sample" && ok || bad "input file changed"

run badfmt 2 --format mp3 && expect_err badfmt "unknown format 'mp3'" && expect_one_line badfmt
run badmode 2 --mode two && expect_err badmode "--mode needs a whole number"
for v in eac3 dts ac3, AC3 "ac3,eac3,ac3"; do
    run "badcodecs-$v" 2 --codecs "$v" input.eac3 &&
        expect_err "badcodecs-$v" "--codecs takes ac3,eac3 (HDMI) or ac3 (optical S/PDIF), not '$v'"
done
# A link of AC-3 only: E-AC-3 without a core is refused before anything is
# written; the core of a core + dependent stream passes alone, at 48 kHz.
run nocore 1 --codecs ac3 -o nocore.wav input.eac3 &&
    expect_err nocore "input.eac3: E-AC-3 without an AC-3 core, and --codecs ac3 passes AC-3 only" &&
    expect_one_line nocore
[ -e nocore.wav ] && bad "no core: output created" || ok
"$make_core_dependent" core.ac3 10 || bad "cannot make the core + dependent stream"
if run core 0 --codecs ac3 -o core.wav core.ac3; then
    expect_err core "not passed   10 E-AC-3 frames beside the AC-3 core (--codecs ac3)"
    [ "$(u32 core.wav 60)" = 48000 ] && ok || bad "core: rate $(u32 core.wav 60), want 48000"
    [ "$(size core.wav)" -eq $((wav_header + 10 * 6144)) ] && ok || bad "core: $(size core.wav) bytes"
fi
run bothcodecs 0 -q --codecs eac3,ac3 -o both.wav core.ac3 &&
    { [ "$(u32 both.wav 60)" = 192000 ] && ok || bad "eac3,ac3: rate $(u32 both.wav 60), want 192000"; }
run badopt 2 --frobnicate && expect_err badopt "unknown option '--frobnicate'"
run novalue 2 input.eac3 -o && expect_err novalue "needs a value"
run twoinputs 2 input.eac3 second.eac3 && expect_err twoinputs "more than one input" &&
    expect_err twoinputs "--output-dir DIR converts several"
# As sox takes it: a second name that does not exist is meant as the output.
run sox-habit 2 input.eac3 sox.wav &&
    expect_err sox-habit "more than one input given ('input.eac3' and 'sox.wav'); to write sox.wav, use -o sox.wav" &&
    expect_one_line sox-habit
[ -e sox.wav ] && bad "sox habit: written" || ok
run nodir 1 -o /nonexistent-dir/x.wav input.eac3 && expect_err nodir "/nonexistent-dir/x.wav: cannot create"
run nopcmdir 1 -o made.wav --pcm /nonexistent-dir/p.wav input.eac3 &&
    expect_err nopcmdir "/nonexistent-dir/p.wav: cannot create" && expect_one_line nopcmdir
[ -e made.wav ] && bad "--pcm cannot be created: -o file left behind" || ok

# Outputs that cannot be right are refused before anything is written.
run bewav 2 --byte-order be -o be.wav input.eac3 && expect_err bewav "--byte-order be needs --format spdif" &&
    expect_one_line bewav
[ -e be.wav ] && bad "be + wav: output created" || ok
run samedash 2 -o - --pcm - input.eac3 && expect_one_line samedash
run samefile 2 --format spdif -o same.out --pcm ./same.out input.eac3 &&
    expect_err samefile "are one destination" && expect_one_line samefile
[ -e same.out ] && bad "one destination: output created" || ok

# An existing file is replaced only with -y.
echo precious >exists.wav
run exists 1 -o exists.wav input.eac3 && expect_err exists "exists.wav: already exists (-y replaces it)" &&
    expect_one_line exists
[ "$(cat exists.wav)" = precious ] && ok || bad "existing output changed without -y"
run overwrite 0 -q -y -o exists.wav input.eac3 && { cmp -s exists.wav out.wav && ok || bad "-y: not replaced"; }
run overwrite_pcm 1 -q -o new.wav --pcm exists.wav input.eac3 && expect_err overwrite_pcm "exists.wav: already exists"
[ -e new.wav ] && bad "refused --pcm: -o file created anyway" || ok

# A write that fails late (here a file-size limit met by the last flush) is
# an error, and the incomplete file is removed. SIGXFSZ keeps its default
# (killing) disposition here: the converter must ignore it itself.
limited() { (trap - XFSZ && ulimit -f 1500 && exec "$tool" "$@"); }
limited -o late.wav input.eac3 >late.out 2>late.err
[ $? -eq 1 ] && ok || bad "late write failure: exit not 1: $(cat late.err)"
expect_err late "late.wav: write failed: File too large; the incomplete file was removed"
expect_one_line late
[ -e late.wav ] && bad "late write failure: incomplete file kept" || ok
limited -q -o - input.eac3 >late-stdout.wav 2>late-stdout.err
[ $? -eq 1 ] && ok || bad "late write failure to stdout: exit not 1"
expect_err late-stdout "standard output: write failed: File too large"
# One failure, one line: a full device, a closed standard output.
if [ -w /dev/full ]; then
    for format in spdif wav; do
        run "full-$format" 1 --format $format -o /dev/full input.eac3 &&
            expect_err "full-$format" "/dev/full: write failed: No space left" &&
            expect_one_line "full-$format"
    done
    run fullpcm 1 --format spdif -o /dev/null --pcm /dev/full input.eac3 && expect_one_line fullpcm
fi
for format in spdif wav; do
    "$tool" --format $format -o - input.eac3 >&- 2>"closed-$format.err"
    [ $? -eq 1 ] && ok || bad "closed stdout ($format): exit not 1"
    expect_err "closed-$format" "standard output: write failed: Bad file descriptor" && expect_one_line "closed-$format"
done

if command -v script >/dev/null; then
    # script(1) gives the converter a terminal.
    on_tty() { script -qec "$*" /dev/null </dev/null; }
    on_tty "$tool" >tty-usage.out 2>&1
    [ $? -eq 2 ] && ok || bad "no INPUT on a terminal: exit not 2"
    grep -q '^Usage: softrkv' tty-usage.out && ok || bad "no INPUT on a terminal: no usage: $(head -c 300 tty-usage.out)"
    on_tty "$tool" -o - input.eac3 >tty-binary.out 2>&1
    [ $? -eq 1 ] && ok || bad "binary to a terminal: exit not 1"
    grep -q 'standard output is a terminal' tty-binary.out && ok || bad "binary to a terminal: $(head -c 300 tty-binary.out)"
    grep -q "$(printf '\x72\xf8')" tty-binary.out && bad "binary written to the terminal" || ok
    # The progress bar shows on a terminal for a long input; -q hides it.
    for _ in $(seq 180); do cat "$sample"; done >long.eac3
    on_tty "$tool" --format spdif -o /dev/null long.eac3 >tty-progress.out 2>&1
    grep -q '100%' tty-progress.out && ok || bad "no progress bar on a terminal: $(head -c 300 tty-progress.out)"
    on_tty "$tool" -q --format spdif -o /dev/null long.eac3 >tty-quiet.out 2>&1
    [ -s tty-quiet.out ] && bad "-q on a terminal printed: $(head -c 300 tty-quiet.out)" || ok
    # A batch draws one bar for all its inputs; the conversions none.
    on_tty "$tool" --format spdif -j 2 --output-dir tty-batch long.eac3 input.eac3 >tty-batch.out 2>&1
    grep -q '100%  2 of 2 done' tty-batch.out && ok || bad "no batch progress bar: $(head -c 300 tty-batch.out)"
    [ "$(grep -o '%' tty-batch.out | wc -l)" -le 101 ] && ok || bad "more than the batch's bar: $(head -c 300 tty-batch.out)"
    rm -rf long.eac3 tty-batch
else
    echo "cli: script(1) missing, terminal checks not run"
fi

# ---- Signals: the output is finished with what was converted -------------------

# With job control a background job keeps SIGINT, as from a terminal.
set -m
for sig in INT TERM; do
    rm -f sig.fifo "sig-$sig.wav"
    mkfifo sig.fifo
    "$tool" -o "sig-$sig.wav" sig.fifo 2>"sig-$sig.err" &
    pid=$!
    # Read-write, so that opening does not wait for the converter; bounded,
    # so that a converter that never reads cannot hang the test.
    exec 3<>sig.fifo
    timeout 10 cat "$sample" >&3
    sleep 1 # the converter has taken all and waits for more
    kill -"$sig" "$pid"
    wait "$pid"
    got=$?
    exec 3>&-
    want=130
    [ "$sig" = TERM ] && want=143
    [ "$got" -eq "$want" ] && ok || bad "SIG$sig: exit $got, want $want: $(cat "sig-$sig.err")"
    grep -q "stopped by SIG$sig" "sig-$sig.err" && ok || bad "SIG$sig: not said: $(cat "sig-$sig.err")"
    [ "$(u32 "sig-$sig.wav" 76)" = $(($(size "sig-$sig.wav") - wav_header)) ] &&
        [ "$(u32 "sig-$sig.wav" 4)" = $(($(size "sig-$sig.wav") - 8)) ] && ok ||
        bad "SIG$sig: header sizes $(u32 "sig-$sig.wav" 4) $(u32 "sig-$sig.wav" 76) for $(size "sig-$sig.wav") bytes"
    cmp -s "sig-$sig.wav" out.wav && ok || bad "SIG$sig: what was read is not all in the output"
done
# A write blocked on a reader that stopped reading stops too; the file
# beside it is finished with a true header.
for sig in INT TERM; do
    rm -f out.fifo "blocked-$sig.wav"
    mkfifo out.fifo
    exec 4<>out.fifo # a reader that never reads
    "$tool" -o out.fifo --pcm "blocked-$sig.wav" input.eac3 2>"blocked-$sig.err" &
    pid=$!
    sleep 1 # the pipe is full and the converter blocked in its write
    kill -"$sig" "$pid"
    # Bounded: a converter that does not stop is killed after 5 s.
    stops_within 5 "$pid" "blocked write, SIG$sig"
    exec 4>&-
    want=130
    [ "$sig" = TERM ] && want=143
    [ "$got" -eq "$want" ] && ok || bad "blocked write, SIG$sig: exit $got, want $want: $(cat "blocked-$sig.err")"
    [ "$(u32 "blocked-$sig.wav" 76)" = $(($(size "blocked-$sig.wav") - wav_header)) ] && ok ||
        bad "blocked write, SIG$sig: --pcm header $(u32 "blocked-$sig.wav" 76) for $(size "blocked-$sig.wav") bytes"
done
# A stop mid-batch, sent to the batch alone: every running conversion stops
# and finishes its output as a run of its own does; the inputs not started
# are left.
for sig in INT TERM; do
    rm -rf sig-batch && mkdir sig-batch
    rm -f batch1.fifo batch2.fifo && mkfifo batch1.fifo batch2.fifo
    "$tool" -j 2 --output-dir sig-batch batch1.fifo batch2.fifo input.eac3 2>"sig-batch-$sig.err" &
    pid=$!
    exec 5<>batch1.fifo 6<>batch2.fifo
    timeout 10 cat "$sample" >&5
    timeout 10 cat "$sample" >&6
    sleep 1
    kill -"$sig" "$pid"
    stops_within 5 "$pid" "batch, SIG$sig"
    exec 5>&- 6>&-
    want=130
    [ "$sig" = TERM ] && want=143
    [ "$got" -eq "$want" ] && ok || bad "batch, SIG$sig: exit $got, want $want: $(cat "sig-batch-$sig.err")"
    for out in batch1 batch2; do
        cmp -s "sig-batch/$out.wav" out.wav && ok ||
            bad "batch, SIG$sig: sig-batch/$out.wav is not the whole input's WAV"
    done
    [ "$(grep -c "stopped by SIG$sig; the output holds" "sig-batch-$sig.err")" -eq 2 ] && ok ||
        bad "batch, SIG$sig: not both conversions stopped: $(cat "sig-batch-$sig.err")"
    expect_err "sig-batch-$sig" "softrkv: 1 input not converted: stopped by SIG$sig"
    [ -e sig-batch/input.wav ] && bad "batch, SIG$sig: an input was started after the stop" || ok
done
set +m

run help 0 --help && { grep -q '^Usage: softrkv' help.out && ok || bad "--help: no usage on stdout"; }
for flag in --version -V; do
    if run version 0 "$flag"; then
        head -n 1 version.out | grep -qE "^softrkv $version \(git [0-9a-f]{7}\)\$" && ok ||
            bad "$flag: first line $(head -n 1 version.out), want softrkv $version (git ...)"
        sed -n 2p version.out | grep -q "Version:$version\." && ok || bad "$flag: no build information: $(cat version.out)"
    fi
done

[ "$(cksum <"$sample")" = "$sum_before" ] && ok || bad "bundled sample changed"

echo "cli: $checks passed, $failures failed"
[ "$failures" -eq 0 ]
