#!/usr/bin/env bash
# softrkv play against a device that plays in real time (the test sink,
# libasound_module_pcm_softrkv_rt.so): input stalls, stops while the device
# blocks, underruns and suspends.
#   realtime_test.sh TOOL RECORD SINK EAC3_SAMPLE AC3_SAMPLE MAKE_CORE_DEPENDENT WORKDIR
set -uo pipefail
# shellcheck source=../support/functions.sh
. "${BASH_SOURCE%/*}/../support/functions.sh"
tool=$1 record=$2 sink=$3 eac3=$4 ac3=$5 make_core_dependent=$6 work=$7
rm -rf "$work"
mkdir -p "$work/ctl"
cd "$work" || exit 1
[ -f "$sink" ] || { echo "SKIP: no test sink at $sink"; exit 77; }

# rt: takes AES parameters, as iec958 does; bare: a device that takes none;
# optical: one rate only, 48 kHz.
sink_pcm() { # EXTRA
    cat <<CONF
    type softrkv_rt
    record "$PWD/rec.raw"
    log "$PWD/rt.log"
    control "$PWD/ctl"
    $1
CONF
}
{
    echo "pcm_type.softrkv_rt { lib \"$sink\" }"
    for name in rt optical; do
        extra=""
        [ $name = optical ] && extra="rate 48000"
        cat <<CONF
pcm.$name {
    @args [ AES0 AES1 AES2 AES3 ]
    @args.AES0 { type integer default 0 }
    @args.AES1 { type integer default 0 }
    @args.AES2 { type integer default 0 }
    @args.AES3 { type integer default 0 }
$(sink_pcm "$extra status [ \$AES0 \$AES1 \$AES2 \$AES3 ]")
}
CONF
    done
    echo "pcm.bare {"
    sink_pcm ""
    echo "}"
} >asound.conf
export ALSA_CONFIG_PATH=$PWD/asound.conf
# A preloaded sink answers snd_pcm_resume itself; an ASan build then finds
# its runtime second in the list, which is meant here.
preload_env=(env LD_PRELOAD="$sink" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")

fresh() { rm -f rec.raw rt.log ctl/*; }
run() { # NAME WANT_EXIT ARGS...
    fresh
    run_checked "$1" "$2" "$tool" play "${@:3}"
}
# played NAME: the recording read back, NAME.rec (pause runs) and NAME.data
played() {
    "$record" --s16 rec.raw "$1.data" >"$1.rec" || { bad "$1: recording malformed"; return 1; }
}
no_underrun() { # NAME
    grep -q underrun rt.log && bad "$1: the device ran dry: $(grep underrun rt.log)" || ok
}
# wait_for TEXT: until the sink's log holds TEXT (10 s at most)
wait_for() {
    for _ in $(seq 200); do
        grep -q "$1" rt.log 2>/dev/null && return 0
        sleep 0.05
    done
    bad "the sink never logged '$1'"
    return 1
}
# stops_soon PID NAME: the process ends within 3 s (what it waited for
# would take 10 s or for ever); its exit status in $got.
stops_soon() { stops_within 3 "$@"; }

"$tool" -q -y --format spdif -o eac3.spdif "$eac3"
# 20 frames of AC-3 at 448 kbit/s: 0.64 s where length does not matter.
head -c $((20 * 1792)) "$ac3" >short.ac3

# ---- A stall of the input ------------------------------------------------------
# Half the stream, 3 s of nothing, the rest: the device never runs dry,
# pause bursts (40 ms each time: a gap of 1920 samples) fill the stall, and
# the data are the converter's.
fresh
mkfifo stall.fifo
{ head -c 48128 "$eac3"; sleep 3; tail -c +48129 "$eac3"; } >stall.fifo &
feeder=$!
"$tool" play -D rt stall.fifo >stall.out 2>stall.err
got=$?
wait "$feeder"
[ "$got" -eq 0 ] && ok || bad "stall: exit $got: $(cat stall.err)"
if played stall; then
    no_underrun stall
    expect_err stall "underruns    0"
    stalled=$(sed -n 's/^  stalls       \([0-9]*\) pause bursts.*/\1/p' stall.err)
    [ "${stalled:-0}" -gt 0 ] && ok || bad "stall: no pause bursts counted: $(cat stall.err)"
    # What the summary counts is what the recording holds after the lead-in.
    recorded=$(awk '$1 == "pauses" && $6 == 1920 { n += $2 } END { print n + 0 }' stall.rec)
    [ "$recorded" = "${stalled:-x}" ] && ok ||
        bad "stall: $recorded pause bursts recorded in stalls, the summary says ${stalled:-none}: $(cat stall.rec)"
    head -n 1 stall.rec | grep -qx "pauses 9600 frames 4 gap 9600" && ok ||
        bad "stall: the lead-in is not first: $(cat stall.rec)"
    cmp -s stall.data eac3.spdif && ok || bad "stall: data differ from the converter's"
fi

# ---- Stops ---------------------------------------------------------------------
# The device blocks (it plays nothing while "hold" exists): SIGTERM ends
# the run at once.
fresh
touch ctl/hold
"$tool" play -D rt "$eac3" >held.out 2>held.err &
pid=$!
wait_for start
sleep 0.3
kill -TERM "$pid"
stops_soon "$pid" held
[ "$got" -eq 143 ] && ok || bad "held: exit $got, want 143: $(cat held.err)"
expect_err held "stopped by SIGTERM"
# A stop during a lead-in of 10 s: never a wait for the whole of it, at
# whatever moment the signal comes; a slow device makes it come more often
# while no wait is there to cut short.
for delay in 0.05 0.2 0.35 0.5 0.8; do
    fresh
    touch ctl/slow
    "$tool" play -D rt --lead-in 10000 "$eac3" >lead.out 2>lead.err &
    pid=$!
    wait_for start
    sleep "$delay"
    kill -TERM "$pid"
    stops_soon "$pid" "lead-in stop after $delay s"
    [ "$got" -eq 143 ] && ok || bad "lead-in stop: exit $got, want 143: $(cat lead.err)"
done
# A suspended device that keeps answering "not yet" to a resume: SIGTERM
# still ends the run at once.
fresh
"${preload_env[@]}" "$tool" play -D rt "$eac3" >suspended.out 2>suspended.err &
pid=$!
wait_for start
touch ctl/eagain ctl/suspend
wait_for "resume refused"
kill -TERM "$pid"
stops_soon "$pid" suspended
[ "$got" -eq 143 ] && ok || bad "suspended: exit $got, want 143: $(cat suspended.err)"

# ---- Recovered faults ----------------------------------------------------------
# An underrun and a suspend (resumed after some refusals) mid-play are
# recovered and counted, and no data are lost.
fresh
"$tool" play -D rt "$eac3" >xrun.out 2>xrun.err &
pid=$!
wait_for start
sleep 0.5
touch ctl/xrun
wait "$pid"
got=$?
[ "$got" -eq 0 ] && ok || bad "xrun: exit $got: $(cat xrun.err)"
expect_err xrun "underruns    1"
grep -q "^underrun at" rt.log && ok || bad "xrun: the sink saw none: $(cat rt.log)"
played xrun && same_as_converter xrun "$eac3"

fresh
"${preload_env[@]}" "$tool" play -D rt "$eac3" >suspend.out 2>suspend.err &
pid=$!
wait_for start
touch ctl/eagain ctl/suspend
wait_for "resume refused"
sleep 0.3
rm -f ctl/eagain
wait "$pid"
got=$?
[ "$got" -eq 0 ] && ok || bad "suspend: exit $got: $(cat suspend.err)"
expect_err suspend "suspends     1"
grep -q "^resumed" rt.log && ok || bad "suspend: never resumed: $(cat rt.log)"
played suspend && same_as_converter suspend "$eac3"

# ---- Devices -------------------------------------------------------------------
# One without AES parameters plays as named, with one warning.
run bare 0 -D bare --lead-in 0 short.ac3
expect_err bare "warning: bare takes no AES parameters, so the channel status (non-audio, the link rate) could not be set; playing on it as it is (--no-channel-status says that is meant)"
expect_err bare "-> bare (S16_LE, 2 channels, 48000 Hz)"
played bare && same_as_converter bare short.ac3
run bare-quiet 0 -q -D bare --lead-in 0 short.ac3
[ -s bare-quiet.err ] && bad "bare -q printed: $(cat bare-quiet.err)" || ok
# The channel status of the link rate reaches the device.
run status 0 --lead-in 0 -D rt short.ac3
grep -qx "status 06 82 00 02" rt.log && ok || bad "status: $(cat rt.log)"
# An optical link (48 kHz only): E-AC-3 is refused with what plays; the
# core of a core + dependent stream plays with --codecs ac3.
run optical-eac3 1 -D optical "$eac3"
expect_err optical-eac3 "does not take 192000 Hz (it takes 48000 Hz only)"
expect_err optical-eac3 "--codecs ac3 plays AC-3 only, and this stream has no AC-3 core"
"$make_core_dependent" core.ac3 20
run optical-core-refused 1 -D optical core.ac3
expect_err optical-core-refused "--codecs ac3 plays its AC-3 core at the stream's rate"
if run optical-core 0 -D optical --codecs ac3 --lead-in 0 core.ac3 && played optical-core; then
    same_as_converter optical-core core.ac3 --codecs ac3
    expect_err optical-core "not passed   20 E-AC-3 frames beside the AC-3 core (--codecs ac3)"
    grep -qx "open 48000" rt.log && grep -qx "status 06 82 00 02" rt.log && ok ||
        bad "optical-core: not a 48 kHz link with its rate code: $(cat rt.log)"
fi

echo "$checks checks, $failures failed"
[ "$failures" -eq 0 ]
