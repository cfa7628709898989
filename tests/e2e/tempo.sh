#!/usr/bin/env bash
# End to end: the tempo card, tapped with a learned key, previewed, copied,
# and following drums in Live across a Reset.
#
#   tempo.sh APP
#
# 1. Learn a tap key and press it eight times 0.5 s apart: the card reads
#    120 BPM. Preview: the recorded output holds four clicks 0.5 s apart
#    (within one audio block).
# 2. A click on the copy icon puts the displayed tempo on the clipboard, two
#    decimals and no unit.
# 3. Live on a 120 BPM drum loop: the card tracks 120 BPM. The music stops
#    and Reset is clicked: "Waiting for Audio" at once; the music plays again:
#    120 BPM again.
set -uo pipefail

app="${1:?usage: tempo.sh APP}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-tempo.XXXXXX")"
editor_height=631 # the Default view at 100 %, every card open
block_seconds=$(awk 'BEGIN { printf "%.4f", 512 / 48000 }')

headless_init "$work"
headless_begin_checks tempo
headless_make_drum_loop "$work/drums.wav" 7 || headless_check_abort "cannot write the drum loop"
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings
headless_start_app "$app" || headless_check_abort "the application did not start"
headless_wait_for_app || headless_check_abort "the application did not come up"
sleep 1

# 1. A learned key, eight taps, then Preview.
headless_learn_tap_key q || headless_check_abort "no Learn button or learn menu"
# The taps' tempo is measured from the X server's times of the presses. When
# a loaded machine let the schedule slip (the presses then are not about
# 120), the card is tapped again after a pause long enough to start a new
# sequence: the check is of the card, not of the schedule.
for attempt in 1 2 3; do
    pressed="$(headless_press_on_schedule q 8 0.5)"
    awk -v p="$pressed" 'BEGIN { exit !(p > 118.5 && p < 121.5) }' && break
    echo "note: the presses had $pressed BPM, not about 120 (load: $(cut -d' ' -f1-3 /proc/loadavg)); tapping again"
    sleep 2.5
done
sleep 0.6
headless_read_displayed_bpm tapped python3 "$here/e2e_checks.py" readout "$editor_height"
bpm="$HEADLESS_BPM" text="$HEADLESS_BPM_TEXT" tapped="$HEADLESS_BPM_SHOT"
# The card shows the taps' tempo (within the rounding to one decimal and the
# moment a key event takes to reach the card), and the taps were about 120.
if [[ -n "$bpm" ]] && awk -v c="$bpm" -v p="$pressed" 'BEGIN { exit !(c - p <= 0.6 && p - c <= 0.6 && p > 118.5 && p < 121.5) }'; then
    headless_check_pass "eight taps 0.5 s apart ($pressed BPM as the X server received them) read $bpm BPM"
else
    headless_check_fail "eight taps 0.5 s apart ($pressed BPM as the X server received them) do not read that: '$bpm' in $text"
fi
[[ "$text" =~ Tap\ *\[Q\] ]] && headless_check_pass "the Tap button names the key" || echo "note: OCR did not read 'Tap [Q]': $text"

position="$(headless_find_word "$tapped" '^Preview$')"
if [[ -z "$position" ]]; then
    headless_check_fail "no Preview button"
else
    headless_spawn recorder jack-record -b 262144 -p "$HEADLESS_CLIENT:out_%d" -n 2 -t 4 "$work/preview.wav"
    recorder=$HEADLESS_LAST_PID
    headless_poll 10 headless_connected "$HEADLESS_CLIENT:out_1" "jack-record-$recorder:in_1" || headless_check_abort "the recorder did not connect"
    sleep 0.3
    # shellcheck disable=SC2086
    headless_click_at $position
    headless_poll 20 headless_has_exited "$recorder" || headless_check_abort "the recorder did not finish"
    wait "$recorder" 2>/dev/null
    interval=$(awk -v b="${bpm:-120}" 'BEGIN { printf "%.5f", 60 / b }')
    result="$(python3 "$here/e2e_checks.py" clicks "$work/preview.wav" 4 "$interval" "$block_seconds")"
    [[ "$result" == PASS* ]] && headless_check_pass "Preview: ${result#PASS: }" || headless_check_fail "Preview: ${result#FAIL: }"
fi

# 2. Copy: the icon at the display's top right.
echo "not copied" | xclip -selection clipboard
headless_editor_click 550 370 "$editor_height" || headless_check_fail "cannot click the copy icon"
sleep 0.5
copied="$(timeout 5 xclip -o -selection clipboard 2>/dev/null)"
if [[ "$copied" =~ ^[0-9]+\.[0-9]{2}$ ]] && awk -v c="$copied" -v b="${bpm:-0}" 'BEGIN { exit !(c - b <= 0.05 && b - c <= 0.05) }'; then
    headless_check_pass "the clipboard holds $copied (the card shows $bpm)"
else
    headless_check_fail "the clipboard holds '$copied', not the displayed tempo $bpm with two decimals"
fi

# 3. Live on drums, Reset in between.
headless_click_word analyze '^Analy[sz]e$' 10 || headless_check_abort "no Analyze button"
sleep 0.5
headless_click_word live '^Live$' 10 || headless_check_abort "no Live button"
headless_play_and_record "$work/drums.wav" live-1:12.5 || headless_check_abort "playing the drums failed"
headless_wait_for_ocr
result="$(python3 "$here/e2e_checks.py" tempo 120 "$work/live-1.txt")"
badge="$(python3 "$here/e2e_checks.py" badge "$work/live-1.png" "$editor_height" tracking)"
[[ "$result" == PASS* && "$badge" == PASS* ]] && headless_check_pass "Live on drums: ${result#PASS: }; ${badge#PASS: }" \
    || headless_check_fail "Live does not track the 120 BPM drums: $result; $badge"

headless_click_word reset '^Reset$' 10 || headless_check_abort "no Reset button"
sleep 0.3
text="$(headless_shot_text after-reset)"
[[ "$text" =~ Waiting\ *for\ *Audio && ! "$text" =~ 120[.,][0-9]\ *BPM ]] && headless_check_pass "Reset: 'Waiting for Audio' at once" \
    || headless_check_fail "Reset did not show 'Waiting for Audio' at once: $text"

headless_play_and_record "$work/drums.wav" live-2:12.5 || headless_check_abort "playing the drums again failed"
headless_wait_for_ocr
result="$(python3 "$here/e2e_checks.py" tempo 120 "$work/live-2.txt")"
[[ "$result" == PASS* ]] && headless_check_pass "after Reset, Live finds the drums again: ${result#PASS: }" \
    || headless_check_fail "after Reset, Live does not find 120 BPM again: $result"

headless_close_app || headless_check_fail "the window did not close cleanly"
echo "tempo: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
