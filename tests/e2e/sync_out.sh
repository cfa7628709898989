#!/usr/bin/env bash
# End to end: Tonlark sends its tempo on, under JACK.
#
#   sync_out.sh APP TRANSPORT_PROBE
#
# 1. Started with `--sync-out midi`, a drum groove at 112 BPM played into it:
#    jack_midi_dump on Tonlark:clock_out sees Start, then 24 clocks to the
#    beat at the groove's tempo (within 0.1 BPM over the last 8 s of the
#    groove) with every interval within 1 ms of their mean.
# 2. Eight taps 0.6 s apart (a learned key): the clock follows at the tapped
#    tempo (within 1 BPM of the presses as the X server received them; the
#    card shows the taps' own average).
# 3. Started with `--sync-out transport`, the groove again: the JACK
#    transport rolls with Tonlark as timebase master, bar/beat/tick moving on
#    in 4/4 and the tempo within 0.1 BPM of the groove's; at quit the master
#    role is given back.
# 4. Started without the option (after those sessions): the clock port sends
#    nothing while the groove plays, and nobody is timebase master.
set -uo pipefail

app="${1:?usage: sync_out.sh APP TRANSPORT_PROBE}"
probe="${2:?usage: sync_out.sh APP TRANSPORT_PROBE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-sync-out.XXXXXX")"
groove_bpm=112
groove_seconds=24
tap_interval=0.6

headless_init "$work"
headless_begin_checks sync_out

"$here/make_groove.py" "$work/groove.wav" rock "$groove_bpm" ForzeeStereo "$groove_seconds" 3 0.5 \
    2>>"$work/make_groove.log" || headless_check_abort "cannot render the groove (see make_groove.log)"

headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings

# Starts jack_midi_dump as NAME, its output in NAME.txt, linked to the clock port.
start_dump()
{
    local name="$1"
    jack_midi_dump -a "$name" >"$work/$name.txt" 2>"$work/$name.err" &
    DUMP_PID=$!
    HEADLESS_PIDS+=("$DUMP_PID")
    HEADLESS_NAMES+=("$name")
    headless_poll 10 jack_connect "$HEADLESS_CLIENT:clock_out" "$name:input" ||
        headless_check_abort "cannot connect $HEADLESS_CLIENT:clock_out to $name:input"
}

stop_dump() { headless_stop_jack_client "$DUMP_PID"; }

# The groove ends (lead-out and the recorder's extra time) this long before
# headless_play_and_record returns.
groove_end_gap=$(awk -v o="$HEADLESS_LEAD_OUT" 'BEGIN { printf "%.2f", o + 1.5 }')

# --- 1. MIDI clock from the groove -------------------------------------------
headless_start_app_or_abort "$app" --sync-out midi
sleep 1
headless_connections | grep -qx "$HEADLESS_CLIENT:clock_out" ||
    headless_check_abort "no $HEADLESS_CLIENT:clock_out port"
start_dump clock
headless_play_and_record "$work/groove.wav" || headless_check_abort "playing the groove failed"
stop_dump
result="$(python3 "$here/clock_checks.py" clock "$work/clock.txt" "$HEADLESS_SAMPLE_RATE" "$groove_end_gap" 8 "$groove_bpm" 0.1 1.0)"
if [[ "$result" == PASS* ]]; then
    headless_check_pass "the MIDI clock from a $groove_bpm BPM groove: ${result#PASS: }"
else
    headless_check_fail "the MIDI clock from a $groove_bpm BPM groove: ${result#FAIL: } (load: $(cut -d' ' -f1-3 /proc/loadavg))"
fi

# --- 2. MIDI clock from taps ---------------------------------------------------
headless_learn_tap_key q || headless_check_abort "no Learn button or learn menu"
pressed="$(headless_press_on_schedule q 8 "$tap_interval")"
sleep 1
start_dump tapped
sleep 5
stop_dump
result="$(python3 "$here/clock_checks.py" clock "$work/tapped.txt" "$HEADLESS_SAMPLE_RATE" 0 4 "$pressed" 1.0 1.0)"
if [[ "$result" == PASS* ]]; then
    headless_check_pass "the MIDI clock from eight taps at $pressed BPM: ${result#PASS: }"
else
    headless_check_fail "the MIDI clock from eight taps at $pressed BPM: ${result#FAIL: }"
fi
headless_close_app || headless_check_fail "the window did not close cleanly"

# --- 3. JACK transport master ----------------------------------------------------
headless_start_app_or_abort "$app" --sync-out transport
sleep 1
"$probe" 1 0 >"$work/transport-before.txt" 2>&1
headless_play_and_record "$work/groove.wav" &
player=$!
sleep "$(awk -v s="$groove_seconds" -v i="$HEADLESS_LEAD_IN" 'BEGIN { print i + s - 4 }')"
"$probe" 10 200 >"$work/transport.txt" 2>&1
wait "$player" || headless_check_abort "playing the groove failed"
result="$(python3 "$here/clock_checks.py" transport "$work/transport.txt" "$groove_bpm" 0.1)"
if [[ "$result" == PASS* ]]; then
    headless_check_pass "the JACK transport with Tonlark as master: ${result#PASS: }"
else
    headless_check_fail "the JACK transport with Tonlark as master: ${result#FAIL: } (before the groove: $(cat "$work/transport-before.txt"))"
fi
headless_close_app || headless_check_fail "the window did not close cleanly"
"$probe" 3 100 >"$work/transport-after.txt" 2>&1
result="$(python3 "$here/clock_checks.py" nomaster "$work/transport-after.txt")"
[[ "$result" == PASS* ]] && headless_check_pass "at quit the master role is given back" ||
    headless_check_fail "at quit the master role is not given back: ${result#FAIL: }"

# --- 4. Without the option ---------------------------------------------------------
headless_start_app_or_abort "$app"
sleep 1
start_dump silent
headless_play_and_record "$work/groove.wav" || headless_check_abort "playing the groove failed"
stop_dump
"$probe" 3 100 >"$work/transport-off.txt" 2>&1
result="$(python3 "$here/clock_checks.py" silent "$work/silent.txt")"
[[ "$result" == PASS* ]] && headless_check_pass "without --sync-out no clock is sent" ||
    headless_check_fail "without --sync-out the clock port sent ${result#FAIL: }"
result="$(python3 "$here/clock_checks.py" nomaster "$work/transport-off.txt")"
[[ "$result" == PASS* ]] && headless_check_pass "without --sync-out nobody is timebase master" ||
    headless_check_fail "without --sync-out a timebase master publishes a position: ${result#FAIL: }"
headless_close_app || headless_check_fail "the window did not close cleanly"

echo "sync_out: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
