#!/usr/bin/env bash
# End to end: a settings file that cannot be written.
#
#   settings_unwritable.sh APP
#
# The settings file is made immutable while the application runs (chattr +i;
# the test is skipped where that is not possible). Then:
# 1. a setting changes (monitoring is switched with the title bar's button):
#    the window says "Settings not saved — <file>: <why>";
# 2. the window's close button: instead of quitting silently, an alert says
#    that the settings could not be saved, with "Quit without saving" and
#    "Cancel"; "Quit without saving" quits (status 0);
# 3. the file is as it was: nothing else is lost or half written.
set -uo pipefail

app="${1:?usage: settings_unwritable.sh APP}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-settings.XXXXXX")"
headless_init "$work"
headless_begin_checks settings-unwritable
# The file is made writable again whatever happens, so it can be removed.
trap 'chattr -i "$HEADLESS_SETTINGS" 2>/dev/null; headless_end_checks' EXIT

# OCR of the alert window (a window of its own, found by its title): text
# in NAME.txt, word boxes in NAME.tsv at three times its size. Sets ALERT_X
# and ALERT_Y.
alert_text()
{
    local id info w h
    id="$(xdotool search --onlyvisible --name 'could not save' 2>/dev/null | head -n 1)"
    [[ -n "$id" ]] || return 1
    info="$(xwininfo -id "$id" 2>/dev/null)" || return 1
    ALERT_X="$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")"
    ALERT_Y="$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")"
    w="$(awk '/^ *Width:/ { print $NF }' <<<"$info")"
    h="$(awk '/^ *Height:/ { print $NF }' <<<"$info")"
    xwd -root -silent -out "$work/$1.xwd" \
        && convert "$work/$1.xwd" -crop "${w}x${h}+${ALERT_X}+${ALERT_Y}" +repage -write "$work/$1.png" \
            -colorspace Gray -resize 300% -negate -depth 8 "$work/$1.pgm" \
        && tesseract "$work/$1.pgm" "$work/$1" --psm 11 txt tsv >/dev/null 2>&1
    rm -f "$work/$1.xwd" "$work/$1.pgm"
    [[ -f "$work/$1.txt" ]]
}

# The screen position of the first OCR word matching $2 in alert shot $1.
alert_word()
{
    awk -F '\t' -v pattern="$2" -v ox="$ALERT_X" -v oy="$ALERT_Y" \
        'NR > 1 && $1 == 5 && $12 ~ pattern { printf "%d %d\n", ox + ($7 + $9 / 2) / 3, oy + ($8 + $10 / 2) / 3; exit }' "$work/$1.tsv"
}

headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_write_settings
headless_start_app "$app" || headless_check_abort "the application did not start"
headless_wait_for_app || headless_check_abort "the application did not come up"
sleep 1

if ! chattr +i "$HEADLESS_SETTINGS" 2>/dev/null; then
    echo "SKIP: the settings file cannot be made immutable here (chattr +i needs root and a file system that has it)"
    HEADLESS_FAILURES=0
    exit 77
fi
before="$(md5sum <"$HEADLESS_SETTINGS")"

# 1. A setting changes and cannot be saved.
# The monitoring button sits in the title bar, left of the minimise and
# close buttons (its small label is beyond what OCR reads reliably).
headless_click_at "$((HEADLESS_WIN_X + HEADLESS_WIN_W - 120))" "$((HEADLESS_WIN_Y + 14))"
found=
for attempt in 1 2 3 4 5 6; do
    text="$(headless_shot_text notice-$attempt)"
    if grep -qE 'Settings not saved' <<<"$text"; then
        found=1
        break
    fi
    sleep 0.5
done
if [[ -n "$found" ]]; then
    headless_check_pass "the window says: $(grep -oE 'Settings not saved[^|]{0,160}' <<<"$text" | head -1)"
else
    headless_check_fail "no \"Settings not saved\" in the window after a setting changed: $text"
fi

# 2. Closing the window asks instead of losing the session in silence.
headless_window_geometry || headless_check_abort "the window is gone"
headless_click_at "$((HEADLESS_WIN_X + HEADLESS_WIN_W - 17))" "$((HEADLESS_WIN_Y + 14))"
position=
for attempt in 1 2 3 4 5 6 7 8; do
    sleep 0.5
    alert_text alert-$attempt || continue
    text="$(tr '\n' ' ' <"$work/alert-$attempt.txt")"
    if grep -qE 'could not save' <<<"$text"; then
        position="$(alert_word alert-$attempt '^Quit$')"
        [[ -n "$position" ]] && break
    fi
done
if [[ -n "$position" ]]; then
    headless_check_pass "closing the window says: $(grep -oE 'Tonlark could not save[^|]{0,220}' <<<"$text" | head -1)"
    # shellcheck disable=SC2086
    headless_click_at $position
    if headless_poll 15 headless_has_exited "$HEADLESS_APP_PID"; then
        wait "$HEADLESS_APP_PID"
        status=$?
        ((status == 0)) && headless_check_pass "\"Quit without saving\" quits" || headless_check_fail "the application exited with status $status"
    else
        headless_check_fail "\"Quit without saving\" did not quit"
    fi
else
    headless_check_fail "no alert about the settings after the close button: $text"
fi

# 3. The file is as it was.
if [[ "$(md5sum <"$HEADLESS_SETTINGS")" == "$before" ]]; then
    headless_check_pass "the settings file is as it was"
else
    headless_check_fail "the settings file changed although it could not be written"
fi

echo "settings unwritable: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
