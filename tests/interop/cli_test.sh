#!/usr/bin/env bash
# The converter's command line: outputs, modes, logging, errors and exit
# codes, and that the input is never changed.
#   cli_test.sh TOOL SAMPLE WORKDIR MAKE_CORE_DEPENDENT
set -uo pipefail
tool=$1
sample=$2
work=$3
make_core_dependent=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
checks=0

bad() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
ok() { checks=$((checks + 1)); }
size() { stat -c %s "$1"; }
u32() { od -A n -t u4 -j "$2" -N 4 "$1" | tr -d ' '; } # FILE OFFSET
zeros_only() { [ "$(tr -d '\0' <"$1" | wc -c)" -eq 0 ]; }

# run NAME WANT_EXIT ARGS...: stdout to NAME.out, stderr to NAME.err
run() {
    local name=$1 want=$2
    shift 2
    "$tool" "$@" >"$name.out" 2>"$name.err" </dev/null
    local got=$?
    if [ "$got" -ne "$want" ]; then
        bad "$name: exit $got, want $want: $(head -c 300 "$name.err")"
        return 1
    fi
    ok
}
expect_err() { # NAME TEXT
    grep -qF -- "$2" "$1.err" && ok || bad "$1: stderr lacks '$2': $(head -c 300 "$1.err")"
}
expect_one_line() {
    [ "$(wc -l <"$1.err")" -eq 1 ] && ok || bad "$1: want one error line, got: $(cat "$1.err")"
}

cp "$sample" input.eac3
sum_before=$(cksum <"$sample")

# The sample has 94 E-AC-3 frames of six blocks: 93 periods leave, the last
# frame waits for a successor that never comes.
periods=93
eac3_burst=24576

# ---- Outputs ----------------------------------------------------------------

mkdir empty && (cd empty && "$tool" >../default.out 2>../default.err) &&
    ok || bad "default run failed: $(cat default.err)"
[ -z "$(ls -A empty)" ] && ok || bad "without -o a file was written: $(ls empty)"
expect_err default "sample-eac3-5.1.eac3 -> (no output file)"
expect_err default "frames in    94 (E-AC-3 independent 94)"
expect_err default "periods out  $periods"
expect_err default "E-AC-3 (type 21) $periods"
expect_err default "40 no period yet: 1"
grep -q SoftRKV default.err && bad "library INFO lines shown by default" || ok

if run wav 0 -o out.wav input.eac3; then
    [ "$(size out.wav)" -eq $((44 + periods * eac3_burst)) ] && ok ||
        bad "wav: $(size out.wav) bytes"
    [ "$(head -c 4 out.wav)" = RIFF ] && ok || bad "wav: no RIFF"
    [ "$(u32 out.wav 24)" = 192000 ] && ok || bad "wav: rate $(u32 out.wav 24), want 4 x 48000"
    [ "$(u32 out.wav 40)" = $((periods * eac3_burst)) ] && ok || bad "wav: data size $(u32 out.wav 40)"
fi

run spdif 0 -q --format spdif -o out.spdif input.eac3 &&
    { tail -c +45 out.wav | cmp -s - out.spdif && ok || bad "spdif is not the WAV's data"; }
[ -s spdif.err ] && bad "-q still printed: $(cat spdif.err)" || ok
# First burst: Pa Pb, Pc 21, Pd = the frame's bytes.
[ "$(od -A n -t x1 -N 6 out.spdif | tr -d ' ')" = 72f81f4e1500 ] && ok ||
    bad "spdif: first burst preamble $(od -A n -t x1 -N 8 out.spdif)"

run be 0 -q --format spdif --byte-order be -o be.spdif input.eac3 &&
    { dd if=out.spdif conv=swab status=none | cmp -s - be.spdif && ok ||
        bad "--byte-order be is not the word-swapped little-endian output"; }

"$tool" -q --format spdif -o stdin.spdif - <"$sample" 2>stdin.err &&
    cmp -s stdin.spdif out.spdif && ok || bad "stdin input differs: $(cat stdin.err)"
"$tool" -q --format spdif -o - input.eac3 >stdout.spdif 2>stdout.err &&
    cmp -s stdout.spdif out.spdif && ok || bad "stdout output differs: $(cat stdout.err)"
# A WAV into a pipe cannot be rewound: its sizes stay open.
"$tool" -q -o - input.eac3 2>pipe.err | cat >pipe.wav
[ "$(u32 pipe.wav 40)" = $((0xFFFFFFFF - 36)) ] && ok || bad "piped wav: data size $(u32 pipe.wav 40)"
tail -c +45 pipe.wav | cmp -s - out.spdif && ok || bad "piped wav: data differs"

dd if="$sample" of=swapped.eac3 conv=swab status=none
run swapped 0 --format spdif -o swapped.spdif swapped.eac3 &&
    { cmp -s swapped.spdif out.spdif && ok || bad "word-swapped input changes the output"; }
expect_err swapped "94 word-swapped"

# AC-3 cores with E-AC-3 dependent frames leave in E-AC-3 bursts: the WAV
# states the rate of those, not the first frame's AC-3 rate.
"$make_core_dependent" mixed.ac3 10 || bad "cannot make the core + dependent stream"
if run mixed 0 -o mixed.wav mixed.ac3; then
    expect_err mixed "E-AC-3 (type 21) 9"
    [ "$(u32 mixed.wav 24)" = 192000 ] && ok || bad "mixed: rate $(u32 mixed.wav 24), want 192000"
    [ "$(size mixed.wav)" -eq $((44 + 9 * eac3_burst)) ] && ok || bad "mixed: $(size mixed.wav) bytes"
fi

# ---- Modes and PCM ----------------------------------------------------------

if run mode0 0 --mode 0 -o mode0.wav --pcm pcm.wav input.eac3; then
    [ "$(size mode0.wav)" -eq 44 ] && ok || bad "mode 0: $(size mode0.wav) bytes, want an empty WAV"
    expect_err mode0 "no raw output $periods"
    [ "$(size pcm.wav)" -eq $((44 + periods * 6144)) ] && ok || bad "pcm: $(size pcm.wav) bytes"
    [ "$(u32 pcm.wav 24)" = 48000 ] && ok || bad "pcm: rate $(u32 pcm.wav 24)"
    tail -c +45 pcm.wav >pcm.data && zeros_only pcm.data && ok || bad "pcm: not silence"
fi
if run mode1 0 --mode 1 --format spdif -o mode1.spdif --pcm pcm.raw input.eac3; then
    [ "$(size mode1.spdif)" -eq $((periods * 6144)) ] && zeros_only mode1.spdif && ok ||
        bad "mode 1 E-AC-3: want $periods zero 6144-byte areas, got $(size mode1.spdif) bytes"
    expect_err mode1 "zero-filled raw area $periods"
    [ "$(size pcm.raw)" -eq $((periods * 6144)) ] && ok || bad "bare pcm: $(size pcm.raw) bytes"
fi
run mode3 0 --mode 3 --format spdif -o mode3.spdif input.eac3 &&
    { [ "$(size mode3.spdif)" -eq 0 ] && ok || bad "mode 3 E-AC-3: $(size mode3.spdif) bytes"; }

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

run self 1 -o input.eac3 input.eac3 && expect_err self "is the input file" && expect_one_line self
run selfpcm 1 --pcm ./input.eac3 -o x.wav input.eac3 && expect_err selfpcm "is the input file"
cmp -s input.eac3 "$sample" && ok || bad "input file changed"

run badfmt 2 --format mp3 && expect_err badfmt "unknown format 'mp3'" && expect_one_line badfmt
run badmode 2 --mode two && expect_err badmode "--mode needs a whole number"
run badopt 2 --frobnicate && expect_err badopt "unknown option '--frobnicate'"
run novalue 2 input.eac3 -o && expect_err novalue "needs a value"
run twoinputs 2 a.ac3 b.ac3 && expect_err twoinputs "more than one input"
run nodir 1 -o /nonexistent-dir/x.wav input.eac3 && expect_err nodir "/nonexistent-dir/x.wav: cannot create"

run help 0 --help && { grep -q '^Usage: softrkv' help.out && ok || bad "--help: no usage on stdout"; }
run version 0 --version && { grep -q 'Version:2\.1\.0' version.out && ok || bad "--version: $(cat version.out)"; }

[ "$(cksum <"$sample")" = "$sum_before" ] && ok || bad "bundled sample changed"

echo "cli: $checks passed, $failures failed"
[ "$failures" -eq 0 ]
