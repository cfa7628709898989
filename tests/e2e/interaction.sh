#!/usr/bin/env bash
# End to end: the tuner and the window driven with the mouse and the keys.
#
#   interaction.sh APP TONLARK_STATE_TOOL
#
# 1. The reference pitch: type 432 into its field and press Return, play
#    440 Hz: the tuner reads A about 31.8 cents sharp.
# 2. The tap key: Learn -> "Learn QWERTY Key", press T: the Tap button names
#    the key; press T again: the card switches to tapping (the subdivision
#    buttons appear).
# 3. Guided tuning: choose Guitar with the mouse, play the low E in tune for
#    1.6 s, then the A string: the E string's slot is marked tuned and the A
#    string's slot is the current one.
# 4. Live across a restart of the audio device: while Live tracks a 120 BPM
#    click track, one input is disconnected and connected again (JUCE then
#    restarts the audio callback); a few seconds later the card tracks 120
#    BPM again and Live is still the lit button.
# 5. Options -> View -> Mini, Compact, Default: the window takes each view's
#    size; after a restart in Mini the window opens in Mini.
set -uo pipefail

app="${1:?usage: interaction.sh APP TONLARK_STATE_TOOL}"
tool="${2:?usage: interaction.sh APP TONLARK_STATE_TOOL}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-interaction.XXXXXX")"

start_app()
{
    headless_start_app_or_abort "$app"
    sleep 1
}

choose_view()
{
    local view="$1" optionsX="$2" editorHeight="$3"
    headless_editor_click "$optionsX" 31 "$editorHeight" || return 1
    sleep 0.5
    headless_click_word "menu-$view" '^View$' 5 || return 1
    sleep 0.5
    headless_click_word "submenu-$view" "^$view\$" 5
}

headless_init "$work"
headless_begin_checks interaction
sox -n -r 48000 -c 2 -b 16 "$work/a440.wav" synth 3 sine 440 vol 0.5 || headless_check_abort "cannot write the tone"
sox -n -r 48000 -c 2 -b 16 "$work/e2.wav" synth 1.6 sine 82.4069 vol 0.5 && \
    sox -n -r 48000 -c 2 -b 16 "$work/a2.wav" synth 1.6 sine 110 vol 0.5 && \
    sox "$work/e2.wav" "$work/a2.wav" "$work/strings.wav" || headless_check_abort "cannot write the strings"
sox -n -r 48000 -c 2 -b 16 "$work/click.wav" synth 0.004 sine 1800 vol 0.8 pad 0 0.496 && \
    sox "$work/click.wav" "$work/clicks.wav" repeat 25 || headless_check_abort "cannot write the click track"
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings
start_app

# 1. The reference pitch.
headless_click_word field '^440[.,]0$' 15 || headless_check_abort "no reference pitch field showing 440.0"
# Tab then takes the keyboard focus (and its ring, which OCR cannot read
# through) on from the field.
xdotool key --clearmodifiers ctrl+a && xdotool type --delay 40 432 && xdotool key Return && xdotool key Tab
headless_play_and_record "$work/a440.wav" tone-1:1.6 tone-2:2.4 || headless_check_abort "playing failed"
headless_wait_for_ocr
found=""
for name in tone-1 tone-2; do
    text="$(tr '\n' ' ' <"$work/$name.txt")"
    if [[ "$text" =~ \+3[12][.,][0-9]\ ?cents ]]; then
        found="${BASH_REMATCH[0]}"
    fi
done
if [[ -n "$found" ]]; then
    headless_check_pass "at A = 432 Hz a 440 Hz tone reads $found"
else
    headless_check_fail "at A = 432 Hz a 440 Hz tone does not read about +31.8 cents: $text"
fi
grep -q "432[.,]0" "$work/tone-2.txt" || headless_check_fail "the field does not show 432.0"

# 2. The tap key.
headless_learn_tap_key t || headless_check_abort "no Learn button or learn menu"
text="$(headless_shot_text learned)"
# The small "Tap [T]" label escapes OCR now and then; the Clear button shows
# only while a key is assigned.
[[ "$text" =~ Tap\ *\[T\] || "$text" =~ Clear ]] && headless_check_pass "the key was learned" || headless_check_fail "no key was learned: $text"
xdotool key t
sleep 0.8
text="$(headless_shot_text tapped)"
[[ "$text" =~ 1/16 || "$text" =~ Quant ]] && headless_check_pass "the key tapped: the card switched to tapping" \
    || headless_check_fail "a press of the learned key did not tap: $text"

# 3. Guided tuning. (The reference pitch goes back to 440 Hz first.)
headless_click_word reset-field '^432[.,]0$' 10 || headless_check_abort "no reference pitch field showing 432.0"
xdotool key --clearmodifiers ctrl+a && xdotool type --delay 40 440 && xdotool key Return && xdotool key Tab
headless_click_word instrument '^Chromatic$' 10 || headless_check_abort "no instrument selector"
sleep 0.5
headless_screenshot instruments && convert "$work/instruments.xwd" "$work/instruments-screen.png" 2>/dev/null
headless_click_word instruments '^Guitar$' 5 || headless_check_abort "no Guitar in the instrument list"
sleep 1
headless_play_and_record "$work/strings.wav" strings-1:2.4 || headless_check_abort "playing the strings failed"
headless_wait_for_ocr
python3 "$here/e2e_checks.py" guided "$work/strings-1.png" 6 1 0 && headless_check_pass "guided: E marked tuned, A current" \
    || headless_check_fail "guided tuning did not move from the E string to the A string"

# 4. Live across a restart of the audio device. (The card is tapping since
#    the tap key was pressed: Analyze first brings Live back.)
headless_click_word analyze '^Analy[sz]e$' 10 || headless_check_abort "no Analyze button"
sleep 0.5
headless_click_word live '^Live$' 10 || headless_check_abort "no Live button"
(
    sleep 5
    jack_disconnect feeder:out_2 "$HEADLESS_CLIENT:in_2"
    sleep 0.5
    jack_connect feeder:out_2 "$HEADLESS_CLIENT:in_2"
) >"$work/repatch.log" 2>&1 &
repatch=$!
headless_play_and_record "$work/clicks.wav" live-1:3.0 live-2:11.5 || headless_check_abort "playing the click track failed"
wait "$repatch"
headless_wait_for_ocr
python3 "$here/e2e_checks.py" badge "$work/live-1.png" 631 tracking >/dev/null || echo "note: Live was not tracking yet before the disconnect"
text="$(tr '\n' ' ' <"$work/live-2.txt")"
if python3 "$here/e2e_checks.py" badge "$work/live-2.png" 631 tracking >/dev/null && [[ "$text" =~ 1(19|20|21)[.,]\ ?[0-9]\ *BPM ]]; then
    headless_check_pass "after the input was disconnected and connected again, Live tracks ${BASH_REMATCH[0]}"
else
    headless_check_fail "after the device restarted, Live does not track 120 BPM: $text"
fi
python3 "$here/e2e_checks.py" lit "$work/live-2.png" Live && headless_check_pass "Live is still the lit button" || headless_check_fail "Live is not lit after the restart"

# 5. The views, through the Options menu.
choose_view Mini 551 631 || headless_check_fail "could not choose Mini"
headless_expect_window_size 362x343 "Mini"
choose_view Compact 319 315 || headless_check_fail "could not choose Compact"
headless_expect_window_size 602x422 "Compact"
choose_view Default 551 394 || headless_check_fail "could not choose Default"
headless_expect_window_size 602x659 "Default"
choose_view Mini 551 631 || headless_check_fail "could not choose Mini again"
headless_expect_window_size 362x343 "Mini again"

headless_close_app || headless_check_fail "the window did not close cleanly"
saved="$("$tool" show "$HEADLESS_SETTINGS")"
[[ "$saved" == *'tempoTapAssignmentType="1"'* && "$saved" == *'miniModePreference="1"'* ]] \
    && headless_check_pass "the saved state holds the tap key and the Mini view" || headless_check_fail "the saved state lacks the tap key or the view: $saved"
start_app
headless_expect_window_size 362x343 "after a restart the window opens in Mini"
headless_close_app || headless_check_fail "the window did not close cleanly after the restart"

echo "interaction: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
