#!/usr/bin/env bash
# End to end: the window as a musician uses it.
#
#   window.sh APP TONLARK_STATE_TOOL
#
# 1. A newcomer plays drums into the standalone application without clicking
#    anything: the card shows about 120 BPM (Analyze listens where no
#    transport can play); "Beats Analyzed" counts on steadily. The drums
#    stop: the last tempo stays, the status reads "Music Stopped". Reset:
#    under "-- BPM" no Half / Double tempo is offered, and a click where the
#    Half choice was brings none back.
# 2. The reference field cleared (a letter typed, which the field refuses)
#    and Return: it keeps 440.0 Hz and a 440 Hz tone reads about 0 cents;
#    1000 is clamped to 450.0.
# 3. Collapsing the tuner, host and tempo cards shrinks the window each time.
# 4. Mini: the title bar shows the whole title and the monitoring button.
# 5. UI scale 200 % stored, the window saved low on a 1280 x 1024 screen: the
#    whole window is on the screen and its Options button opens its menu.
set -uo pipefail

app="${1:?usage: window.sh APP TONLARK_STATE_TOOL}"
tool="${2:?usage: window.sh APP TONLARK_STATE_TOOL}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-window.XXXXXX")"
editor_height=631 # the Default view at 100 %, every card open

start_app()
{
    headless_start_app_or_abort "$app"
    sleep 1
}

headless_init "$work"
headless_begin_checks window
headless_make_drum_loop "$work/drums.wav" 5 || headless_check_abort "cannot write the drum loop"
sox "$work/drums.wav" "$work/drums-then-silence.wav" pad 0 5 || headless_check_abort "cannot pad the drums"
sox -n -r 48000 -c 2 -b 16 "$work/a440.wav" synth 3 sine 440 vol 0.5 || headless_check_abort "cannot write the tone"
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings
start_app

# 1. Drums, no click: a tempo, a steady count; then silence: the tempo held.
headless_play_and_record "$work/drums-then-silence.wav" beats-1:5.0 beats-2:6.0 beats-3:7.0 beats-4:8.0 beats-5:9.0 \
    stopped-1:13.0 stopped-2:14.0 || headless_check_abort "playing the drums failed"
headless_wait_for_ocr
result="$(python3 "$here/e2e_checks.py" tempo 120 "$work"/beats-{1,2,3,4,5}.txt)"
[[ "$result" == PASS* ]] && headless_check_pass "without a click, the standalone application shows the drums' tempo: ${result#PASS: }" \
    || headless_check_fail "without a click, no tempo for the drums: $result"
result="$(python3 "$here/e2e_checks.py" beats "$work"/beats-{1,2,3,4,5}.txt)"
case "$result" in
    PASS*) headless_check_pass "${result#PASS: }" ;;
    SKIP*) echo "note: ${result#SKIP: }" ;;
    *) headless_check_fail "${result#FAIL: }" ;;
esac
result="$(python3 "$here/e2e_checks.py" tempo 120 "$work"/stopped-{1,2}.txt)"
text="$(cat "$work"/stopped-{1,2}.txt | tr '\n' ' ')"
if [[ "$result" == PASS* && "$text" =~ Music\ *Stopped ]]; then
    headless_check_pass "after the drums the last tempo stays with 'Music Stopped': ${result#PASS: }"
else
    headless_check_fail "after the drums the last tempo did not stay with 'Music Stopped': $result"
fi
# Reset: "-- BPM" at once, and nothing to halve or double; a click where the
# Half choice was is a tap on the display, which brings no old tempo back.
headless_click_word reset '^Reset$' 10 || headless_check_abort "no Reset button"
sleep 0.6
headless_screenshot after-reset && headless_ocr after-reset
result="$(python3 "$here/e2e_checks.py" nochoices "$work/after-reset.txt")"
[[ "$result" == PASS* ]] && headless_check_pass "after Reset: ${result#PASS: }" || headless_check_fail "after Reset: $result"
headless_editor_click 198 464 "$editor_height" || headless_check_fail "cannot click the Half choice's place"
sleep 0.6
text="$(headless_shot_text after-half-click)"
if [[ ! "$text" =~ [0-9]{2,3}[.,]\ *[0-9]\ *BPM && ! "$text" =~ (Half|Double)\ *[0-9]{2,3}[.,]\ *[0-9] ]]; then
    headless_check_pass "a click where the Half choice was brings no tempo back"
else
    headless_check_fail "after a click where the Half choice was, a tempo shows again: $text"
fi

# 2. The reference field: cleared, then out of range.
headless_click_word field '^440[.,]0$' 15 || headless_check_abort "no reference pitch field showing 440.0"
# (Tab then takes the focus, and its ring, on to the reset button, so OCR
# reads the field.)
xdotool key --clearmodifiers ctrl+a && xdotool type --delay 40 x && xdotool key Return && xdotool key Tab
sleep 0.5
headless_play_and_record "$work/a440.wav" tone-1:1.6 tone-2:2.4 || headless_check_abort "playing the tone failed"
headless_wait_for_ocr
text="$(cat "$work/tone-1.txt" "$work/tone-2.txt" | tr '\n' ' ')"
if [[ "$text" =~ 440[.,]0\ *Hz && ! "$text" =~ 430[.,]0\ *Hz && "$text" =~ (^|[^0-9])[-+]?[01][.,][0-9]\ ?cents ]]; then
    headless_check_pass "a cleared reference field keeps 440.0 Hz: a 440 Hz tone reads ${BASH_REMATCH[0]}"
else
    headless_check_fail "a cleared reference field did not keep 440 Hz (or the tone is not about 0 cents): $text"
fi
headless_click_word field-again '^440[.,]0$' 10 || headless_check_abort "no reference pitch field showing 440.0"
xdotool key --clearmodifiers ctrl+a && xdotool type --delay 40 1000 && xdotool key Return && xdotool key Tab
sleep 0.5
text="$(headless_shot_text clamped)"
[[ "$text" =~ 450[.,]0 ]] && headless_check_pass "1000 typed reads 450.0 Hz" || headless_check_fail "1000 typed does not read 450.0: $text"
headless_click_word field-reset '^450[.,]0$' 10 && xdotool key --clearmodifiers ctrl+a && xdotool type --delay 40 440 && xdotool key Return && xdotool key Tab

# 3. Collapsing cards, each chevron in turn (design points of the Default view).
headless_expect_window_size 602x659 "Default"
headless_editor_click 29 140 631 && headless_expect_window_size 602x505 "the tuner card collapsed"
headless_editor_click 29 61 477 && headless_expect_window_size 602x475 "the host card collapsed too"
headless_editor_click 29 150 447 && headless_expect_window_size 602x216 "the tempo card collapsed too"
headless_editor_click 29 150 188 && headless_editor_click 29 61 447 && headless_editor_click 29 140 477
headless_expect_window_size 602x659 "all cards open again"

# 4. Mini: the title and the monitoring button side by side.
headless_editor_click 551 31 "$editor_height" && sleep 0.5 && headless_click_word menu-view '^View$' 5 && sleep 0.5 \
    && headless_click_word submenu-mini '^Mini$' 5 || headless_check_fail "could not choose Mini"
headless_expect_window_size 362x343 "Mini"
headless_screenshot mini && headless_ocr mini
title="$(awk -F '\t' 'NR > 1 && $12 ~ /^Tonlark$/ && $8 < 30 * 3 { print; exit }' "$work/mini.tsv")"
monitoring="$(awk -F '\t' 'NR > 1 && $12 ~ /^Monitoring$/ && $8 < 30 * 3 { print; exit }' "$work/mini.tsv")"
# (OCR reads the button's small condensed label only now and then.)
[[ -n "$title" ]] && headless_check_pass "Mini: the title bar reads the whole title, 'Tonlark'" \
    || headless_check_fail "Mini: the title bar does not read the whole title: $(head -c 300 "$work/mini.txt" | tr '\n' ' ')"
[[ -n "$monitoring" ]] || echo "note: OCR did not read the monitoring button's label in Mini"
headless_editor_click 292 31 315 && sleep 0.5 && headless_click_word menu-view-2 '^View$' 5 && sleep 0.5 \
    && headless_click_word submenu-default '^Default$' 5 || headless_check_fail "could not choose Default"
headless_expect_window_size 602x659 "Default again"
headless_close_app || headless_check_fail "the window did not close cleanly"

# 5. UI scale 200 %, the window saved low on the screen.
echo '<TonlarkState fullEditorUiScalePreference="200"/>' >"$work/scale200.xml"
headless_write_settings
sed -i 's|</PROPERTIES>|  <VALUE name="windowX" val="150"/>\n  <VALUE name="windowY" val="300"/>\n</PROPERTIES>|' "$HEADLESS_SETTINGS"
"$tool" store "$work/scale200.xml" "$HEADLESS_SETTINGS" || headless_check_abort "cannot store the state"
start_app
sleep 1
headless_window_geometry || headless_check_abort "no window"
if ((HEADLESS_WIN_X >= 0 && HEADLESS_WIN_Y >= 0 && HEADLESS_WIN_X + HEADLESS_WIN_W <= 1280 && HEADLESS_WIN_Y + HEADLESS_WIN_H <= 1024)); then
    headless_check_pass "UI scale 200 % on 1280 x 1024: the whole window is on the screen (${HEADLESS_WIN_W}x${HEADLESS_WIN_H} at ${HEADLESS_WIN_X},${HEADLESS_WIN_Y})"
else
    headless_check_fail "UI scale 200 %: the window ${HEADLESS_WIN_W}x${HEADLESS_WIN_H} at ${HEADLESS_WIN_X},${HEADLESS_WIN_Y} leaves the 1280 x 1024 screen"
fi
# The window's one Options button, the editor's, below the title bar.
headless_screenshot scaled && headless_ocr scaled
position="$(awk -F '\t' -v s="$HEADLESS_OCR_SCALE" -v ox="$HEADLESS_WIN_X" -v oy="$HEADLESS_WIN_Y" \
    'NR > 1 && $12 == "Options" && $8 / s > 40 { printf "%d %d\n", ox + ($7 + $9 / 2) / s, oy + ($8 + $10 / 2) / s; exit }' "$work/scaled.tsv")"
if [[ -n "$position" ]]; then
    # shellcheck disable=SC2086
    headless_click_at $position
    sleep 0.6
    text="$(headless_shot_text scaled-menu)"
    [[ "$text" =~ UI\ *Scale ]] && headless_check_pass "the window's Options button is on screen and opens its menu" \
        || headless_check_fail "the Options button did not open its menu: $text"
    xdotool key Escape
else
    headless_check_fail "no Options button in the window at 200 %"
fi
headless_close_app || headless_check_fail "the window did not close cleanly at 200 %"

echo "window: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
