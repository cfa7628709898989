#!/usr/bin/env bash
# End to end: Live, Tap and Preview reached and pressed with the keyboard
# alone. The mouse pointer rests over the window's header band and is never
# clicked.
#
#   keyboard_only.sh APP
#
# 1. Tab moves the focus ring (an accent outline) control by control until it
#    is around Live; Return presses it: Live is lit.
# 2. Tab on to Tap; Space pressed eight times 0.5 s apart taps 120 BPM.
# 3. Tab on to Preview (it appears once there is a tempo); Space plays four
#    clicks 0.5 s apart (recorded at the output).
# 4. Shift+Tab goes back to Tap.
set -uo pipefail

app="${1:?usage: keyboard_only.sh APP}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-keyboard.XXXXXX")"
block_seconds=$(awk 'BEGIN { printf "%.4f", 512 / 48000 }')
editor_height=631 # the Default view at 100 %, every card open

# The window as a PNG (no OCR: a press of Tab is checked in a moment).
window_png()
{
    headless_screenshot "$1" && headless_window_png "$1"
}

# The centre of an OCR word in window coordinates ("X Y"), from a fresh
# screenshot NAME.
word_in_window()
{
    local name="$1" pattern="$2" position
    headless_screenshot "$name" && headless_ocr "$name" || return 1
    position="$(headless_find_word "$name" "$pattern")"
    [[ -n "$position" ]] || return 1
    awk -v p="$position" -v ox="$HEADLESS_WIN_X" -v oy="$HEADLESS_WIN_Y" 'BEGIN { split(p, a, " "); print a[1] - ox, a[2] - oy }'
}

# Presses KEY (Tab or shift+Tab) until the focus ring is around the W x H
# control centred at X Y; at most 40 presses. Prints how many it took.
move_focus_to()
{
    local key="$1" name="$2" x="$3" y="$4" w="$5" h="$6" i
    for ((i = 1; i <= 40; ++i)); do
        xdotool key "$key"
        sleep 0.25
        window_png "focus-$name-$i" || return 1
        if python3 "$here/e2e_checks.py" ring "$work/focus-$name-$i.png" "$x" "$y" "$w" "$h" >/dev/null; then
            echo "$i"
            return 0
        fi
    done
    return 1
}

headless_init "$work"
headless_begin_checks keyboard_only
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings first-start # monitoring off: the output carries only the preview's clicks
headless_start_app "$app" || headless_check_abort "the application did not start"
headless_wait_for_app || headless_check_abort "the application did not come up"
sleep 1.5
headless_window_geometry || headless_check_abort "no window"
# Over the header band, clear of every control; never clicked.
xdotool mousemove "$((HEADLESS_WIN_X + 300))" "$((HEADLESS_WIN_Y + 45))"

# 1. Live, pressed with Return.
live="$(word_in_window start '^Live$')" || headless_check_abort "no Live button in the window"
# shellcheck disable=SC2086
if presses="$(move_focus_to Tab live $live 54 17)"; then
    headless_check_pass "Tab reached Live after $presses presses (the focus ring is around it)"
    xdotool key Return
    sleep 0.8
    window_png live-pressed
    python3 "$here/e2e_checks.py" lit "$work/live-pressed.png" Live >/dev/null && headless_check_pass "Return pressed Live: it is lit" \
        || headless_check_fail "Return on Live did not light it"
else
    headless_check_fail "40 presses of Tab never put the focus ring around Live"
fi

# 2. Tap, pressed with Space in rhythm.
tap="$(word_in_window before-tap '^Tap$')" || headless_check_abort "no Tap button in the window"
# shellcheck disable=SC2086
if presses="$(move_focus_to Tab tap $tap 64 22)"; then
    headless_check_pass "Tab went on to Tap after $presses presses"
    pressed="$(headless_press_on_schedule space 8 0.5)"
    sleep 0.6
    headless_read_displayed_bpm tapped python3 "$here/e2e_checks.py" readout "$editor_height"
    bpm="$HEADLESS_BPM" text="$HEADLESS_BPM_TEXT"
    # The card shows the presses' tempo (within the rounding to one decimal
    # and the moment a key event takes to reach the card; measured by the X
    # server's times the two agree to 0.01 BPM).
    if [[ -n "$bpm" ]] && awk -v c="$bpm" -v p="$pressed" 'BEGIN { exit !(c - p <= 0.6 && p - c <= 0.6 && p > 110 && p < 130) }'; then
        headless_check_pass "Space pressed Tap eight times 0.5 s apart ($pressed BPM as the X server received them): the card reads $bpm BPM"
    else
        headless_check_fail "eight presses of Space on Tap ($pressed BPM as the X server received them) do not read that: '$bpm' in $text"
    fi
else
    headless_check_fail "Tab never put the focus ring around Tap"
fi

# 3. Preview, pressed with Space; its clicks recorded.
preview="$(word_in_window before-preview '^Preview$')" || headless_check_abort "no Preview button after tapping"
# shellcheck disable=SC2086
if presses="$(move_focus_to Tab preview $preview 62 18)"; then
    headless_check_pass "Tab went on to Preview after $presses presses"
    headless_spawn recorder jack-record -b 262144 -p "$HEADLESS_CLIENT:out_%d" -n 2 -t 4 "$work/preview.wav"
    recorder=$HEADLESS_LAST_PID
    headless_poll 10 headless_connected "$HEADLESS_CLIENT:out_1" "jack-record-$recorder:in_1" || headless_check_abort "the recorder did not connect"
    sleep 0.3
    xdotool key space
    headless_poll 20 headless_has_exited "$recorder" || headless_check_abort "the recorder did not finish"
    wait "$recorder" 2>/dev/null
    interval=$(awk -v b="${bpm:-120}" 'BEGIN { printf "%.5f", 60 / b }')
    result="$(python3 "$here/e2e_checks.py" clicks "$work/preview.wav" 4 "$interval" "$block_seconds")"
    [[ "$result" == PASS* ]] && headless_check_pass "Space pressed Preview: ${result#PASS: }" || headless_check_fail "Preview by Space: ${result#FAIL: }"
else
    headless_check_fail "Tab never put the focus ring around Preview"
fi

# 4. Shift+Tab goes back.
tap="$(word_in_window after-preview '^Tap')" || headless_check_abort "no Tap button"
# shellcheck disable=SC2086
presses="$(move_focus_to shift+Tab back-to-tap $tap 64 22)" && headless_check_pass "Shift+Tab went back to Tap in $presses presses" \
    || headless_check_fail "Shift+Tab never went back to Tap"

headless_close_app || headless_check_fail "the window did not close cleanly"
echo "keyboard_only: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
