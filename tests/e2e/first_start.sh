#!/usr/bin/env bash
# End to end: what a new user gets on the first start, and monitoring.
#
#   first_start.sh APP
#
# 1. A first start: the settings hold the audio device (JACK in and out) and
#    nothing else. A 440 Hz tone played into the inputs must read as A /
#    440 Hz, and the output must stay silent (the input is analysed, but not
#    passed through until the user turns monitoring on).
# 2. The user clicks the amber "Monitoring off" button in the title bar: the
#    output is now the input passed through.
# 3. After closing and starting the application again it still is.
set -uo pipefail

app="${1:?usage: first_start.sh APP}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-first-start.XXXXXX")"

check()
{
    python3 "$here/e2e_checks.py" "$@" || HEADLESS_FAILURES=$((HEADLESS_FAILURES + 1))
}

# Plays the tone, keeps the recording as output-NAME.wav and compares it with
# the input (compare-NAME.txt).
play_tone()
{
    local name="$1"
    shift
    headless_play_and_record "$work/tone.wav" "$@" || headless_check_abort "playing and recording failed ($name)"
    headless_measure
    mv "$work/output.wav" "$work/output-$name.wav"
    mv "$work/compare.txt" "$work/compare-$name.txt"
}

output_peak()
{
    python3 "$root/scripts/lib/wavtool.py" info "$work/output-$1.wav" | awk -F= '$1 == "peak" { print $2 }'
}

start_app()
{
    headless_start_app_or_abort "$app"
}

# Where the amber "Monitoring off" button shows in the title bar of
# screenshot NAME.png, as "WIDTH HEIGHT X Y" in the window (1 1 -1 -1 when it
# does not show). Its small label is beyond what OCR reads reliably; its
# colour is not.
amber_button()
{
    convert "$work/$1.png" -crop "${HEADLESS_WIN_W}x28+0+0" +repage -fuzz 12% \
        -fill black +opaque "#e0a030" -fill white -opaque "#e0a030" -trim -format "%w %h %X %Y" info: 2>/dev/null
}

shows_monitoring_off()
{
    local width
    read -r width _ <<<"$(amber_button "$1")"
    ((width > 40))
}

click_monitoring_button()
{
    local width height x y
    read -r width height x y <<<"$(amber_button "$1")"
    ((width > 40)) || return 1
    headless_click_at "$((HEADLESS_WIN_X + x + width / 2))" "$((HEADLESS_WIN_Y + y + height / 2))"
}

headless_init "$work"
headless_begin_checks first-start
sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 3 sine 440 vol 0.5 || headless_check_abort "cannot write the tone"
headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings first-start
start_app

sleep 1
headless_screenshot before && headless_ocr before || headless_check_abort "no screenshot before the tone"
shows_monitoring_off before || headless_check_fail "the first start does not show the amber \"Monitoring off\" button in the title bar"

# 1. A first start hears the input and keeps the speakers silent.
play_tone first tone-1:1.2 tone-2:2.0 tone-3:2.6
headless_wait_for_ocr
mapfile -t tone_texts < <(for name in $(headless_shots_between 0.5 2.95); do echo "$work/$name.txt"; done)
((${#tone_texts[@]} > 0)) || tone_texts=("$work/tone-1.txt" "$work/tone-2.txt" "$work/tone-3.txt")
check pitch "$work/before.txt" "${tone_texts[@]}"

peak="$(output_peak first)"
if awk -v p="$peak" 'BEGIN { exit !(p == "" || p > 1e-6) }'; then
    headless_check_fail "on a first start the output carries the input (peak $peak); it should be silent until monitoring is on"
else
    echo "PASS: on a first start the output is silent (peak $peak) while the tuner hears the tone"
fi

# 2. One click turns monitoring on: the output is the input passed through.
click_monitoring_button before || headless_check_abort "cannot click the monitoring button"
sleep 0.5
headless_screenshot monitoring && headless_ocr monitoring
! shows_monitoring_off monitoring || headless_check_fail "after the click the title bar still shows \"Monitoring off\""
play_tone monitored
check audio "$work/compare-monitored.txt" 0.1 0.99

# 3. The choice survives a restart.
headless_close_app || headless_check_fail "the window did not close cleanly"
grep -q 'name="monitorInput" val="1"' "$HEADLESS_SETTINGS" || headless_check_fail "the settings do not remember monitoring"
start_app
play_tone restarted
check audio "$work/compare-restarted.txt" 0.1 0.99
headless_close_app || headless_check_fail "the window did not close cleanly after the restart"

echo "first start: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
