#!/usr/bin/env bash
# End to end: Live in the application shows the tempo that tonlark-analyze
# reads from the same recorded drums.
#
#   live_tempo_drums.sh APP TONLARK_ANALYZE
#
# Two grooves are played on sampled drum kits (Debian's hydrogen-drumkits,
# rendered at test time by the tempo corpus's renderer): a straight rock
# groove at 100 BPM and a swung, syncopated funk groove with ghost notes at
# 84 BPM. For each:
# 1. `tonlark-analyze --tempo --json` reads the file: "Tracking", at the
#    written tempo (within 4 %, the usual accuracy window for tempo).
# 2. Live is switched on with a click, as a user does (and Reset is clicked
#    between the grooves). The groove plays into the application's input and
#    the window is photographed every two seconds once the detector has had
#    eight seconds: every shot the display can be read in (at least three)
#    shows the command line's tempo within 1 BPM, with the "Tracking" badge.
#
# 1 BPM: Live and the command line run the same detector on the same samples,
# but Live is causal and shows its reading of the moment, while the command
# line may look at the whole file. Live's readings on these grooves stay
# within about 0.4 BPM of the file's; 1 BPM leaves room for that and the
# display's rounding, and is far from any other metrical level (the nearest,
# 2/3 or 4/3, is a third away) and from a drift of a few per cent.
set -uo pipefail

app="${1:?usage: live_tempo_drums.sh APP TONLARK_ANALYZE}"
analyze="${2:?usage: live_tempo_drums.sh APP TONLARK_ANALYZE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-live-drums.XXXXXX")"
tolerance=1.0
seconds=24
# NAME|STYLE|BPM|KIT|SEED|SWING (0.5 is straight; 0.58 delays each off-beat
# sixteenth by 16 % of an eighth)
grooves=(
    "rock-100|rock|100|ForzeeStereo|1|0.5"
    "funk-84|funk|84|The Black Pearl 1.0|2|0.58"
)
shot_times=(8 10 12 14 16 18 20 22)
# The shots are read in the display's own boxes afterwards: reading the whole
# window at each would only load the machine while the drums play.
HEADLESS_SHOT_OCR=0

headless_init "$work"
headless_begin_checks live_tempo_drums

if [[ ! -d /usr/share/hydrogen/data/drumkits ]]; then
    headless_check_abort "no drum kits in /usr/share/hydrogen/data/drumkits: scripts/setup installs hydrogen-drumkits"
fi
for groove in "${grooves[@]}"; do
    IFS='|' read -r name style bpm kit seed swing <<<"$groove"
    "$here/make_groove.py" "$work/$name.wav" "$style" "$bpm" "$kit" "$seconds" "$seed" "$swing" \
        2>>"$work/make_groove.log" || headless_check_abort "cannot render the $name groove (see make_groove.log)"
    "$analyze" --tempo --json "$work/$name.wav" >"$work/$name.json" 2>>"$work/analyze.log" ||
        headless_check_abort "tonlark-analyze cannot read $name.wav"
    read -r cli_bpm cli_status < <(python3 -c 'import json, sys
t = json.loads(sys.stdin.readline())["tempo"]
print(t["bpm"], t["status"])' <"$work/$name.json")
    if [[ "$cli_status" == Tracking ]] && awk -v c="$cli_bpm" -v w="$bpm" 'BEGIN { exit !(c > 0.96 * w && c < 1.04 * w) }'; then
        headless_check_pass "tonlark-analyze reads the $name groove at $cli_bpm BPM, $cli_status"
    else
        headless_check_fail "tonlark-analyze reads the $name groove (written $bpm BPM) at $cli_bpm BPM, $cli_status"
    fi
done

headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings
headless_start_app "$app" || headless_check_abort "the application did not start"
headless_wait_for_app || headless_check_abort "the application did not come up"
sleep 1

headless_click_word live '^Live$' 15 || headless_check_abort "no Live button"
sleep 0.8
headless_screenshot live-on && headless_ocr live-on
python3 "$here/e2e_checks.py" lit "$work/live-on.png" Live >/dev/null || echo "note: OCR did not find Live lit after the click"

first=1
for groove in "${grooves[@]}"; do
    IFS='|' read -r name style bpm kit seed swing <<<"$groove"
    if ((first == 0)); then
        # What the last groove taught the detector goes, as a user clears it.
        headless_click_word "reset-$name" '^Reset$' 10 || headless_check_abort "no Reset button"
        sleep 0.5
    fi
    first=0
    shots=() pngs=()
    for t in "${shot_times[@]}"; do
        shots+=("$name-$t:$t")
        pngs+=("$work/$name-$t.png")
    done
    headless_play_and_record "$work/$name.wav" "${shots[@]}" || headless_check_abort "playing the $name groove failed"
    headless_wait_for_ocr
    result="$(python3 "$here/e2e_checks.py" livetempo "$work/$name.json" "$bpm" "$tolerance" "${pngs[@]}")"
    if [[ "$result" == PASS* ]]; then
        headless_check_pass "Live on the $name groove: ${result#PASS: }"
    else
        headless_check_fail "Live on the $name groove: ${result#FAIL: } (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    fi
done

headless_close_app || headless_check_fail "the window did not close cleanly"
echo "live_tempo_drums: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
