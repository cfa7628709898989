#!/usr/bin/env bash
# End to end in a real host: the LV2 plug-in under jalv, with a JACK
# transport that another client (jack_transport) masters at 120 BPM.
#
#   host_lv2.sh LV2_FOLDER URI
#
# 1. The transport plays and 120 BPM drums are fed in: the host card reads
#    "Playing" and 120.00 BPM, and Analyze finds about 120 BPM while the
#    transport plays.
# 2. The transport stops: the host card reads "Stopped".
# 3. The plug-in's MIDI output is a JACK MIDI port of jalv's; with sync out
#    off (the default) nothing came out of it while the drums played. A
#    second jalv, from a saved state with sync out on MIDI clock and a locked
#    tempo of 120 BPM, sends 24 clocks to the beat at 120 BPM there, each
#    interval within 1 ms of their mean (its port appears with the clock
#    running, so the dump joins after Start; the hosted check sees Start).
#
# jalv sends the transport to the plug-in only when it changes, so the card
# keeps reading "Playing" between those changes only because the processor
# remembers the last position.
set -uo pipefail

lv2_folder="$(cd "${1:?usage: host_lv2.sh LV2_FOLDER URI}" && pwd)"
uri="${2:?usage: host_lv2.sh LV2_FOLDER URI}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-host-lv2.XXXXXX")"
client=tonlark-jalv

# Starts jack_midi_dump as NAME, its output in NAME.txt, linked to PORT.
start_dump()
{
    jack_midi_dump -a "$1" >"$work/$1.txt" 2>"$work/$1.err" &
    DUMP_PID=$!
    HEADLESS_PIDS+=("$DUMP_PID")
    HEADLESS_NAMES+=("$1")
    headless_poll 10 jack_connect "$2" "$1:input" || headless_check_fail "cannot connect $2 to $1:input"
}

# A saved state of the plug-in as jalv loads it (DIR/state.ttl): our
# preferences as the processor writes them (binary XML), in JUCE's base64,
# under the wrapper's state key. Preferences left out keep their defaults.
write_state()
{
    python3 - "$1" "$uri" <<'PY'
import os, struct, sys
folder, uri = sys.argv[1], sys.argv[2]
xml = ('<TonlarkState syncOutModePreference="1" tempoLockPreference="1" '
       'tempoLockedBpmHundredthsPreference="12000"/>').encode() + b"\0"
data = struct.pack("<II", 0x21324356, len(xml) - 1) + xml
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
token = "%d." % len(data) + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "manifest.ttl"), "w") as f:
    f.write('@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
            '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n'
            '<state.ttl> a pset:Preset ; lv2:appliesTo <%s> ; rdfs:seeAlso <state.ttl> .\n' % uri)
with open(os.path.join(folder, "state.ttl"), "w") as f:
    f.write('@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
            '@prefix state: <http://lv2plug.in/ns/ext/state#> .\n'
            '<> a pset:Preset ; lv2:appliesTo <%s> ;\n  state:state [ <%s:StateString> "%s" ] .\n' % (uri, uri, token))
PY
}

transport()
{
    headless_log "transport: $*"
    echo "$*" >&7
}

jalv_ports_ready()
{
    jack_lsp 2>/dev/null | grep -qx "$client:audio_in_2"
}

headless_init "$work"
headless_begin_checks host_lv2
command -v jalv.gtk3 >/dev/null || headless_check_abort "jalv.gtk3 is not installed"
headless_make_drum_loop "$work/drums.wav" 14 || headless_check_abort "cannot write the drum loop"
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"

# Both read commands on their standard input, from a pipe this script holds
# open (a background process would otherwise get /dev/null and stop).
mkfifo "$work/transport.in" "$work/jalv.in"
exec 7<>"$work/transport.in" 8<>"$work/jalv.in"
headless_spawn transport sh -c 'exec jack_transport <"$1"' sh "$work/transport.in"
headless_spawn jalv sh -c 'exec env HOME="$1" LV2_PATH="$2" jalv.gtk3 -x --jack-name "$3" "$4" <"$5"' \
    sh "$HEADLESS_HOME" "$lv2_folder" "$client" "$uri" "$work/jalv.in"
HEADLESS_APP_PID=$HEADLESS_LAST_PID

headless_poll 20 jalv_ports_ready || headless_check_abort "jalv did not load $uri: $(tail -5 "$work/jalv.log")"
if jack_lsp -t "$client:out" 2>/dev/null | grep -q "midi"; then
    headless_check_pass "the plug-in's MIDI output is the JACK MIDI port $client:out"
else
    headless_check_fail "no JACK MIDI port $client:out: $(jack_lsp -t 2>/dev/null | grep -A1 "$client" | tr '\n' ' ')"
fi
start_dump off "$client:out"
headless_poll 20 headless_find_window || headless_check_abort "jalv showed no window titled Tonlark"
headless_window_geometry || headless_check_abort "no window geometry"
sleep 1

transport master
transport tempo 120
transport play

# The drums, with silence around them, into the plug-in's inputs.
sox "$work/drums.wav" -r "$HEADLESS_SAMPLE_RATE" -c 2 "$work/input.wav" pad 0.5 0.5 2>>"$work/sox.log"
headless_spawn player env JACK_PLAY_CONNECT_TO="$client:audio_in_%d" jack-play -n feeder -u "$work/input.wav"
player_pid=$HEADLESS_LAST_PID

# 1. While the transport plays: OCR every few seconds until the card reads
#    the transport and Analyze has found the tempo (the drums last 28 s).
playing_ok=0 analyze_ok=0 shots=0 text="" bpm=""
deadline=$(awk -v now="$(headless_now)" 'BEGIN { printf "%.3f", now + 26 }')
sleep 4
while awk -v now="$(headless_now)" -v d="$deadline" 'BEGIN { exit !(now < d) }'; do
    shots=$((shots + 1))
    text="$(headless_shot_text "playing-$shots")"
    # OCR reads the black word on the green pill as "Playing" or "Piaying".
    if [[ "$text" =~ P[a-z]{1,2}ying && "$text" =~ 120[.,]00\ *BPM ]]; then
        playing_ok=1
    fi
    # The tempo card's tempo has one decimal (the host card's has two); the
    # first such is the display's, above the half and double choices.
    bpm="$(headless_read_bpm "$text")"
    if [[ -n "$bpm" ]] && awk -v b="$bpm" 'BEGIN { exit !(b >= 117.6 && b <= 122.4) }'; then
        analyze_ok=1
    fi
    ((playing_ok && analyze_ok)) && break
    sleep 1
done

((playing_ok)) && headless_check_pass "the host card reads Playing at 120.00 BPM" \
    || headless_check_fail "the host card does not read Playing at 120.00 BPM: $text"
((analyze_ok)) && headless_check_pass "Analyze finds $bpm BPM while the transport plays" \
    || headless_check_fail "Analyze does not find about 120 BPM while the transport plays (last read '${bpm:-none}'): $text"

# 2. The transport stops.
transport stop
stopped_ok=0
# OCR now and then reads the word's capital S as a small one.
for attempt in 1 2 3 4 5; do
    sleep 1
    text="$(headless_shot_text "stopped-$attempt")"
    if [[ "$text" =~ [Ss]topped && "$text" =~ 120[.,]00\ *BPM ]]; then
        stopped_ok=1
        break
    fi
done
((stopped_ok)) && headless_check_pass "after the transport stops the host card reads Stopped" \
    || headless_check_fail "after the transport stops the host card does not read Stopped: $text"

headless_app_alive || headless_check_fail "jalv exited: $(tail -5 "$work/jalv.log")"
headless_stop_pid "$player_pid"
headless_stop_jack_client "$DUMP_PID"
result="$(python3 "$here/clock_checks.py" silent "$work/off.txt")"
[[ "$result" == PASS* ]] && headless_check_pass "with sync out off the MIDI output stays silent" ||
    headless_check_fail "with sync out off the MIDI output sent: ${result#FAIL: }"

# 3. A second instance from a state with sync out on.
write_state "$work/state" || headless_check_abort "cannot write the plug-in's state"
headless_spawn jalv-clock sh -c 'exec env HOME="$1" LV2_PATH="$2" jalv -l "$3" -x -n "$4" "$5" <"$6"' \
    sh "$HEADLESS_HOME" "$lv2_folder" "$work/state" "$client-clock" "$uri" "$work/jalv.in"
clock_pid=$HEADLESS_LAST_PID
headless_poll 20 jack_lsp "$client-clock:out" >/dev/null || headless_check_abort "the second jalv did not load: $(tail -5 "$work/jalv-clock.log")"
start_dump clock "$client-clock:out"
sleep 6
headless_stop_jack_client "$DUMP_PID"
# Its port appears with the clock already running: the dump joins it after Start.
result="$(python3 "$here/clock_checks.py" joined "$work/clock.txt" "$HEADLESS_SAMPLE_RATE" 0 4 120 0.1 1.0)"
[[ "$result" == PASS* ]] && headless_check_pass "with sync out on MIDI clock at 120 BPM: ${result#PASS: }" ||
    headless_check_fail "the MIDI clock at 120 BPM: ${result#FAIL: } ($(head -3 "$work/clock.txt" | tr '\n' ' '))"
headless_stop_pid "$clock_pid"
echo "host_lv2: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
