#!/usr/bin/env bash
# End to end: the tempo card's corrections and history in the running
# application.
#
#   tempo_corrections.sh APP TONLARK_STATE_TOOL
#
# 1. Live on drums at 120 BPM that change to 128 BPM after 20 s: the card
#    shows "Tempo Change: 120.0 -> 128.x BPM" and then 128.
# 2. Drums at 174 BPM: the detector reads them at half speed (about 87); a
#    click on Double shows 174. (Should it read 174, Half must show 87.)
# 3. The cog, clicked with the mouse, opens the analysis settings; the low
#    cut switched on is in the settings file after a graceful close.
set -uo pipefail

app="${1:?usage: tempo_corrections.sh APP TONLARK_STATE_TOOL}"
tool="${2:?usage: tempo_corrections.sh APP TONLARK_STATE_TOOL}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-corrections.XXXXXX")"
editor_height=631 # the Default view at 100 %, every card open

# The displayed tempo in an OCR text file.
displayed_bpm()
{
    headless_read_bpm "$(tr '\n' ' ' <"$1")"
}

near()
{
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a != "" && a - b <= t && b - a <= t) }'
}

headless_init "$work"
headless_begin_checks tempo-corrections
headless_make_drum_loop "$work/d120.wav" 10 120 && headless_make_drum_loop "$work/d128.wav" 9 128 &&
    sox "$work/d120.wav" "$work/d128.wav" "$work/change.wav" && headless_make_drum_loop "$work/d174.wav" 12 174 ||
    headless_check_abort "cannot write the drums"
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings
headless_start_app "$app" || headless_check_abort "the application did not start"
headless_wait_for_app || headless_check_abort "the application did not come up"
sleep 1

# 1. A tempo change. The message shows for five seconds once four samples
#    (half a second apart) agree on the new tempo.
headless_click_word live '^Live$' 10 || headless_check_abort "no Live button"
shots=()
for t in 22 23.5 25 26.5 28 29.5 31 32.5; do
    shots+=("change-$t:$t")
done
headless_play_and_record "$work/change.wav" "${shots[@]}" || headless_check_abort "playing the drums failed"
headless_wait_for_ocr
message=""
for spec in "${shots[@]}"; do
    name="${spec%%:*}"
    text="$(tr '\n' ' ' <"$work/$name.txt")"
    if [[ "$text" =~ Tempo\ *Change:?\ *1(19|20|21)[.,][0-9]\ *-+\>?\ *12[789][.,][0-9]\ *BPM ]]; then
        message="${BASH_REMATCH[0]}"
    fi
done
[[ -n "$message" ]] && headless_check_pass "the card says '$message'" \
    || headless_check_fail "no 'Tempo Change: 120.0 -> 128.x BPM' while the drums went from 120 to 128"
last="$(displayed_bpm "$work/change-32.5.txt")"
near "$last" 128 2 && headless_check_pass "and then reads $last BPM" || headless_check_fail "after the change the card reads '$last', not 128"

# 2. Fast drums, corrected with one click while they play (the choices are
#    offered only while a tempo is on show). The click follows the first
#    reading: Double on about 87, Half on about 174.
rm -f "$work/want"
(
    for _ in $(seq 1 150); do
        [[ -s "$work/fast-1.txt" ]] && break
        sleep 0.1
    done
    sleep 0.2
    before="$(displayed_bpm "$work/fast-1.txt")"
    if near "$before" 87 2; then
        headless_editor_click 402 465 "$editor_height" # Double
        echo 174 >"$work/want"
    elif near "$before" 174 3; then
        headless_editor_click 198 465 "$editor_height" # Half
        echo 87 >"$work/want"
    fi
) >"$work/clicker.log" 2>&1 &
clicker=$!
headless_play_and_record "$work/d174.wav" fast-1:9 fast-2:15 || headless_check_abort "playing the fast drums failed"
wait "$clicker"
headless_wait_for_ocr
before="$(displayed_bpm "$work/fast-1.txt")"
want="$(cat "$work/want" 2>/dev/null)"
if [[ -z "$want" ]]; then
    headless_check_fail "the 174 BPM drums read '$before' BPM, neither about 87 nor 174"
else
    [[ "$want" == 87 ]] && echo "note: the 174 BPM drums read $before BPM; checked Half instead"
    after="$(displayed_bpm "$work/fast-2.txt")"
    near "$after" "$want" 3 && headless_check_pass "read $before BPM; one click on the choice shows $after BPM" \
        || headless_check_fail "read $before BPM; after the click the card reads '$after', not $want"
fi

# 3. The settings panel, with the mouse.
headless_editor_click 521 370 "$editor_height" # the cog
sleep 0.5
text="$(headless_shot_text settings)"
[[ "$text" =~ 30\ *Hz && "$text" =~ 10000\ *Hz ]] && headless_check_pass "the cog opens the analysis settings (30 Hz, 10000 Hz)" \
    || headless_check_fail "the cog did not open the analysis settings: $text"
headless_editor_click 145 519 "$editor_height" # the low cut's switch
sleep 0.5
headless_close_app || headless_check_fail "the window did not close cleanly"
saved="$("$tool" show "$HEADLESS_SETTINGS")"
[[ "$saved" == *'tempoAnalysisLowCutEnabledPreference="1"'* ]] && headless_check_pass "the low cut is on in the saved state" \
    || headless_check_fail "the saved state does not hold the low cut: $saved"

echo "tempo corrections: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
