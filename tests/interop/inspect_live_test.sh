#!/usr/bin/env bash
# softrkv inspect -D on captures fed from files: ALSA's file PCM reads its
# `infile` over a null PCM, in a configuration this test writes, so no sound
# hardware is needed. The live report of a capture must be the file's.
#   inspect_live_test.sh TOOL EAC3_SAMPLE AC3_SAMPLE WORK
set -uo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"
tool=$1 eac3=$2 ac3=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

"$tool" inspect -D probe --duration 0.1 >probe.out 2>probe.err
if grep -q 'built without alsa-lib' probe.err; then
    echo "SKIPPED: softrkv was built without alsa-lib"
    exit 77
fi

"$tool" -q --format spdif -o clean.spdif "$eac3" || bad "converter failed (E-AC-3)"
"$tool" -q --format spdif -o ac3.spdif "$ac3" || bad "converter failed (AC-3)"
# 300 ms of zeros at 192 kHz (230400 bytes) after the 40th burst, at
# 40 x 24576 = 983040 bytes: 1.28 s.
{ head -c 983040 clean.spdif; head -c 230400 /dev/zero; tail -c +983041 clean.spdif; } >gap.spdif
# One payload byte of the first AC-3 frame flipped: its CRC fails.
{ head -c 100 ac3.spdif; printf '\x5a'; tail -c +102 ac3.spdif; } >flipped.spdif
# 100 ms of audio that is no burst (PCM), then the stream.
{ head -c 76800 /dev/zero | tr '\0' '\021'; cat clean.spdif; } >pcmfirst.spdif

# feed NAME FILE: a capture device reading FILE.
{
    for name in clean gap flipped pcmfirst played; do
        cat <<CONF
pcm.$name {
    type file
    file "/dev/null"
    infile "$PWD/$name.$([ "$name" = played ] && echo raw || echo spdif)"
    format raw
    slave.pcm { type null }
}
CONF
    done
    cat <<CONF
# Takes 48 kHz only: a plug that would have to resample.
pcm.fixed48 {
    type plug
    slave { pcm "clean" rate 48000 }
}
# What softrkv play writes, recorded as it is sent.
pcm.record {
    type file
    file "$PWD/played.raw"
    format raw
    slave.pcm { type null }
}
CONF
} >asound.conf
export ALSA_CONFIG_PATH=$PWD/asound.conf

# The report without its first line (the file's name or the device's).
body() { tail -n +2 "$1"; }
# The JSON document without its input and container.
json_body() { sed 's/"input":"[^"]*","container":{[^}]*}//' "$1"; }

# same_as_file NAME RATE: the capture of NAME at RATE, its whole length,
# reports what reading NAME.spdif does, with the same exit status.
same_as_file() {
    local name=$1 rate=$2 frames seconds want got
    frames=$(($(size "$name.spdif") / 4))
    seconds=$(awk -v f="$frames" -v r="$rate" 'BEGIN { printf "%.6f", f / r }')
    "$tool" inspect --summary "$name.spdif" >"$name.file.out" 2>&1
    want=$?
    "$tool" inspect --summary -D "$name" --rate "$rate" --duration "$seconds" >"$name.live.out" 2>"$name.live.err"
    got=$?
    [ "$got" -eq "$want" ] && ok || bad "$name: live exit $got, the file's $want: $(head -c 300 "$name.live.err")"
    [ "$(body "$name.live.out")" = "$(body "$name.file.out")" ] && ok ||
        bad "$name: live summary differs from the file's:
$(diff <(body "$name.file.out") <(body "$name.live.out"))"
    head -1 "$name.live.out" | grep -q "^capture $name: S16_LE, 2 channels, $rate Hz" && ok ||
        bad "$name: capture line: $(head -1 "$name.live.out")"
    "$tool" inspect --json "$name.spdif" >"$name.file.json" 2>/dev/null
    "$tool" inspect --json -D "$name" --rate "$rate" --duration "$seconds" >"$name.live.json" 2>/dev/null
    [ "$(json_body "$name.live.json")" = "$(json_body "$name.file.json")" ] && ok ||
        bad "$name: live JSON differs from the file's: $(diff <(json_body "$name.file.json") <(json_body "$name.live.json") | head -c 600)"
    grep -q "\"container\":{\"kind\":\"capture\",\"sample_rate\":$rate}" "$name.live.json" && ok ||
        bad "$name: JSON container: $(head -c 200 "$name.live.json")"
}

same_as_file clean 192000
grep -q '^  verdict       well-formed' clean.live.out && ok || bad "clean: not well-formed: $(cat clean.live.out)"
same_as_file gap 192000
grep -qF 'anomaly at 983040 (1.280 s) [gap]: gap of 300 ms (230400 bytes) after the 24576-byte period' gap.live.out &&
    ok || bad "gap: $(grep anomaly gap.live.out)"
grep -q '"time_seconds":1.280000,"gap_ms":300.000,"kind":"gap"' gap.live.json && ok ||
    bad "gap: JSON: $(grep -o '"anomalies_listed":.*' gap.live.json | head -c 300)"
same_as_file flipped 48000
grep -q '\[crc\]: AC-3 frame CRC fails' flipped.live.out && ok || bad "flipped: $(grep anomaly flipped.live.out)"

# The frames of a capture, extracted as from the file.
run_checked extract-live 0 "$tool" inspect --summary -D clean --rate 192000 --duration 3.008 --extract live.eac3
run_checked extract-file 0 "$tool" inspect --summary --extract file.eac3 clean.spdif
[ -s live.eac3 ] && cmp -s live.eac3 file.eac3 && ok || bad "extract: the capture's frames differ from the file's"

# The events as they happen, with their time from the start.
run_checked events 1 "$tool" inspect -D gap --rate 192000 --duration 3.308
[ "$(grep -E '^ +[0-9]+\.[0-9]{3} s  ' events.out)" = "     0.000 s  stream starts: E-AC-3, 48000 Hz, link 192000 Hz
     1.280 s  anomaly [gap]: gap of 300 ms (230400 bytes) after the 24576-byte period (0 non-zero)" ] &&
    ok || bad "events: $(cat events.out)"
grep -q '^  verdict       NOT well-formed' events.out && ok || bad "events: no summary after the events"

# E-AC-3 bursts on a 48 kHz capture are named as such.
run_checked at48 1 "$tool" inspect -D clean --duration 1
grep -qF 'anomaly [sample_rate]: E-AC-3 bursts on a 48000 Hz capture: their link runs at 192000 Hz' at48.out &&
    ok || bad "48 kHz: $(grep anomaly at48.out)"

# SIGINT (and SIGTERM) end a capture with its report and the verdict's exit
# status: past the file the capture reads silence, and the stream stops.
# Job control, so that the background capture does not ignore SIGINT.
for sig in INT TERM; do
    set -m
    "$tool" inspect -D clean --rate 192000 >"sig$sig.out" 2>"sig$sig.err" &
    pid=$!
    set +m
    sleep 0.5
    kill -"$sig" "$pid"
    stops_within 10 "$pid" "SIG$sig"
    [ "$got" -eq 0 ] && ok || bad "SIG$sig: exit $got: $(cat "sig$sig.err")"
    grep -q '^  bursts        94 (E-AC-3 94)' "sig$sig.out" && grep -q '^  verdict       well-formed' "sig$sig.out" &&
        ok || bad "SIG$sig: report: $(cat "sig$sig.out")"
    grep -q '^     3.008 s  stream stops$' "sig$sig.out" && ok || bad "SIG$sig: no stop event: $(cat "sig$sig.out")"
done

# softrkv play's lead-in reads back as pause bursts: 200 ms at 192 kHz in
# bursts of four frames.
if "$tool" play -q -D record --no-channel-status "$eac3" >play.out 2>play.err; then
    ok
    run_checked played 0 "$tool" inspect --summary played.raw
    grep -q '^  lead-in       153600 bytes before the first burst: 9600 pause bursts$' played.out &&
        grep -q '^  pause bursts  9600$' played.out && ok || bad "played: $(cat played.out)"
else
    bad "softrkv play to the recording failed: $(cat play.err)"
fi

# The events of a PCM section and of a lead-in of pause bursts.
run_checked pcm-events 0 "$tool" inspect -D pcmfirst --rate 192000 --duration 3.108
[ "$(grep -E '^ +[0-9]+\.[0-9]{3} s  ' pcm-events.out)" = "     0.000 s  PCM section: audio with no bursts
     0.100 s  stream starts: E-AC-3, 48000 Hz, link 192000 Hz" ] &&
    ok || bad "PCM section: $(cat pcm-events.out)"
if [ -s played.raw ]; then
    run_checked pause-events 0 "$tool" inspect -D played --rate 192000 --duration 3.208
    [ "$(grep -E '^ +[0-9]+\.[0-9]{3} s  ' pause-events.out)" = "     0.000 s  pause bursts
     0.200 s  stream starts: E-AC-3, 48000 Hz, link 192000 Hz" ] &&
        ok || bad "pause bursts: $(cat pause-events.out)"
fi
# On a terminal, a status line on stderr, redrawn in place.
if command -v script >/dev/null; then
    script -qec "$tool inspect -D clean --rate 192000 --duration 3.008" /dev/null </dev/null >tty.out 2>&1
    grep -q "$(printf '\r')[0-9.]* s, bursts [0-9]*, CRC failures 0" tty.out && grep -q "$(printf '\033')\[K" tty.out &&
        ok || bad "no status line on a terminal: $(od -c tty.out | head -5)"
    grep -q 'CRC failures' clean.live.err && bad "a status line where stderr is no terminal" || ok
fi

# Devices that cannot be opened as asked: one line naming the device.
run_checked missing 1 "$tool" inspect -D nosuch --duration 1
[ "$(wc -l <missing.err)" -eq 1 ] && expect_err missing "nosuch: cannot open it for S16_LE, 2 channels at 48000 Hz" ||
    bad "missing: $(cat missing.err)"
run_checked refused 1 "$tool" inspect -D fixed48 --rate 192000 --duration 1
[ "$(wc -l <refused.err)" -eq 1 ] && expect_err refused "fixed48: does not take 192000 Hz (it takes 48000 Hz only)" ||
    bad "refused: $(cat refused.err)"

# Command lines: a capture takes no file, --rate and --duration need one.
for args in "-D clean clean.spdif" "--rate 192000 clean.spdif" "--duration 1 clean.spdif" \
    "-D clean --duration abc" "-D clean --duration 0" "-D clean --rate 0" "-D clean --duration 1.5x"; do
    # shellcheck disable=SC2086
    run_checked usage 2 "$tool" inspect $args && [ "$(wc -l <usage.err)" -eq 1 ] && ok ||
        bad "usage '$args': $(cat usage.err)"
done

echo "inspect live: $checks checks, $failures failures"
[ "$failures" -eq 0 ]
