#!/usr/bin/env bash
# End to end: the audio device on stage. The real application with a real
# JACK server (dummy backend) that goes away and comes back.
#
#   device_reconnect.sh APP lost    the server stops under the running
#                                   application and starts again
#   device_reconnect.sh APP start   the application starts with no server;
#                                   one is started afterwards
#   device_reconnect.sh APP fresh   the same on a first start: no settings,
#                                   no device ever chosen
#   device_reconnect.sh APP dialog  the Audio/MIDI settings open while the
#                                   server is away and when it is back
#   device_reconnect.sh APP early   the server stops while the application
#                                   starts, and again while it reconnects
#
# lost:  while a 440 Hz tone plays the tuner reads it; the server stops: the
#        window says "Audio device lost — reconnecting…" and shows no note and
#        no running clock; the server starts again under the same name: with
#        nobody touching anything the application is back, and the tone
#        reads as 440 Hz again within 25 s of the server's return.
# start: the window says "No audio device — choose one in Options →
#        Audio/MIDI Settings"; a server starts: the application connects by
#        itself and the tone reads as 440 Hz within 25 s.
# fresh: as start, and the application takes the server's default device.
# dialog: while the server is away the Audio/MIDI settings show JACK and no
#        device (not a device at "0 Hz"); once it is back, without a click,
#        the device at 48000 Hz.
# early: four starts; each time the server stops within the first two
#        seconds, comes back, and stops again while the application is
#        reconnecting (a scan or a reopen under way), then comes back for
#        good: the application stays up, links its ports again within 25 s
#        and closes cleanly. (Before, a JACK device deleted too early was
#        called back by libjack now and then: a crash in one start of four.)
# Both: the notice is gone once audio runs, and the settings written at quit
# still hold the chosen device (JACK, "system"), never "none". The time from
# the server answering to the application's ports being linked again is
# printed ("reconnected in").
set -uo pipefail

app="${1:?usage: device_reconnect.sh APP lost|start|fresh|dialog|early}"
mode="${2:?usage: device_reconnect.sh APP lost|start|fresh|dialog|early}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-device-$mode.XXXXXX")"
headless_init "$work"
headless_begin_checks "device-$mode"

LOST_NOTICE='Audio device lost'
NO_DEVICE_NOTICE='No audio device'
SMPTE_TIME='[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{2}'
TUNER_READING='[0-9]{2,4}[.,][0-9]{2} *Hz'

# A JACK server under the session's server name (the application keeps the
# name it was started with, so a server that comes back must use it too).
start_server()
{
    # shellcheck disable=SC2046
    headless_spawn "jackd-$1" jackd $(headless_jack_flags) -t 5000 -n "$JACK_DEFAULT_SERVER" \
        -d dummy -r "$HEADLESS_SAMPLE_RATE" -p "$HEADLESS_PERIOD" -C 2 -P 2
    HEADLESS_JACK_PID=$HEADLESS_LAST_PID
    if ! jack_wait -w -t 10 >>"$HEADLESS_DIR/jack_wait.log" 2>&1 || ! headless_is_running "$HEADLESS_JACK_PID"; then
        # JACK's registry of servers fills up with servers that died without
        # cleaning up; when no server runs at all, it is stale.
        if grep -q "Too many servers" "$HEADLESS_DIR/jackd-$1.log" && ! pgrep -x jackd >/dev/null && [[ -z "${retried:-}" ]]; then
            echo "note: JACK's server registry was full of stale servers; it is cleared and the server started again"
            rm -f /dev/shm/jack-shm-registry /dev/shm/jack-0-*
            local retried=1
            start_server "$1-retry"
            return
        fi
        headless_check_abort "the JACK server $JACK_DEFAULT_SERVER did not start ($1)"
    fi
    SERVER_READY="$(headless_now)"
    headless_log "JACK server $JACK_DEFAULT_SERVER answers ($1)"
}

stop_server()
{
    headless_stop_pid "$HEADLESS_JACK_PID"
    headless_remove_jack_segments
    headless_log "JACK server stopped"
}

seconds_since()
{
    awk -v t="$1" -v now="$(headless_now)" 'BEGIN { printf "%.2f", now - t }'
}

# A 440 Hz tone into the application's inputs, for as long as the test needs.
play_tone()
{
    headless_spawn "player-$1" env JACK_PLAY_CONNECT_TO="$HEADLESS_CLIENT:in_%d" jack-play -n "tone-$1" -u "$work/tone.wav"
    TONE_PID=$HEADLESS_LAST_PID
}

# Screenshots until OCR finds the regular expression $2 in the window (shots
# named $1-N); gives up after $3 seconds. Leaves the text in SHOT_TEXT and
# the name in SHOT_NAME.
shoot_until_text()
{
    local name="$1" pattern="$2" timeout="$3" start n=0
    start="$(headless_now)"
    while :; do
        n=$((n + 1))
        SHOT_NAME="$name-$n"
        SHOT_TEXT="$(headless_shot_text "$SHOT_NAME")"
        grep -qE "$pattern" <<<"$SHOT_TEXT" && return 0
        awk -v s="$(seconds_since "$start")" -v t="$timeout" 'BEGIN { exit !(s > t) }' && return 1
        sleep 0.3
    done
}

# Screenshots until the tuner reads the tone as A / 440 Hz against a baseline
# screenshot taken without it; gives up $2 seconds after the moment $3.
shoot_until_tone()
{
    local name="$1" limit="$2" since="$3" n=0
    while :; do
        n=$((n + 1))
        SHOT_NAME="$name-$n"
        headless_shot_text "$SHOT_NAME" >/dev/null
        if python3 "$here/e2e_checks.py" pitch "$BASELINE" "$work/$SHOT_NAME.txt" >"$work/$SHOT_NAME-verdict.txt"; then
            TONE_AFTER="$(seconds_since "$since")"
            return 0
        fi
        awk -v s="$(seconds_since "$since")" -v t="$limit" 'BEGIN { exit !(s > t) }' && return 1
        sleep 0.3
    done
}

wait_for_ports()
{
    if headless_poll 25 headless_app_ports_ready; then
        RECONNECTED="$(seconds_since "$SERVER_READY")"
        echo "reconnected in $RECONNECTED s (from the server answering to the application's ports linked again)"
    else
        headless_check_fail "the application did not link its ports within 25 s of the server's return"
    fi
}

check_tone_again()
{
    play_tone "$1"
    if shoot_until_tone "$1" 25 "$SERVER_READY"; then
        headless_check_pass "the tuner reads the tone again $TONE_AFTER s after the server's return: $(cat "$work/$SHOT_NAME-verdict.txt")"
    else
        headless_check_fail "no 440 Hz in the tuner within 25 s of the server's return: $(tr '\n' ' ' <"$work/$SHOT_NAME.txt")"
    fi
    if grep -qE "$LOST_NOTICE|$NO_DEVICE_NOTICE" "$work/$SHOT_NAME.txt"; then
        headless_check_fail "the notice is still shown while audio runs"
    else
        headless_check_pass "the notice is gone while audio runs"
    fi
    headless_stop_pid "$TONE_PID"
}

check_saved_choice()
{
    headless_close_app || headless_check_fail "the window did not close cleanly"
    if grep -q 'deviceType=&quot;JACK&quot;\|deviceType="JACK"' "$HEADLESS_SETTINGS" \
        && grep -q 'audioOutputDeviceName=&quot;system&quot;\|audioOutputDeviceName="system"' "$HEADLESS_SETTINGS"; then
        headless_check_pass "the settings still hold the chosen device (JACK, system)"
    else
        headless_check_fail "the settings lost the chosen device: $(grep -o 'audioSetup.*' "$HEADLESS_SETTINGS" | head -c 400)"
    fi
}

# OCR of the Audio/MIDI settings dialog (a window of its own, enlarged twice:
# its combo boxes read best so) into NAME.txt;
# prints the text on one line.
dialog_text()
{
    local info w h x y
    DIALOG="$(xdotool search --onlyvisible --name 'Audio/MIDI Settings' 2>/dev/null | head -n 1)"
    [[ -n "$DIALOG" ]] || return 1
    info="$(xwininfo -id "$DIALOG" 2>/dev/null)" || return 1
    x="$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")"
    y="$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")"
    w="$(awk '/^ *Width:/ { print $NF }' <<<"$info")"
    h="$(awk '/^ *Height:/ { print $NF }' <<<"$info")"
    xwd -root -silent -out "$work/$1.xwd" \
        && convert "$work/$1.xwd" -crop "${w}x${h}+${x}+${y}" +repage -write "$work/$1.png" \
            -colorspace Gray -resize 200% -negate -depth 8 "$work/$1.pgm" \
        && tesseract "$work/$1.pgm" "$work/$1" --psm 11 txt >/dev/null 2>&1
    rm -f "$work/$1.xwd" "$work/$1.pgm"
    tr '\n' ' ' <"$work/$1.txt"
}

sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 60 sine 440 vol 0.5 || headless_check_abort "cannot write the tone"
headless_start_display || headless_check_abort "no X display"
export JACK_DEFAULT_SERVER="tonlark-$$-$RANDOM"
export JACK_NO_START_SERVER=1
[[ "$mode" == fresh ]] || headless_write_settings

case "$mode" in
    lost)
        start_server first
        headless_start_app "$app" || headless_check_abort "the application did not start"
        headless_wait_for_app || headless_check_abort "the application did not come up"
        headless_shot_text baseline >/dev/null
        BASELINE="$work/baseline.txt"

        play_tone first
        shoot_until_tone before 30 "$SERVER_READY" || headless_check_abort "the tuner did not read the tone before the server stopped"
        grep -qE "$TUNER_READING" "$work/$SHOT_NAME.txt" || headless_check_abort "the tuner's reading was not read before the server stopped"

        stop_server
        stopped="$(headless_now)"
        if shoot_until_text lost "$LOST_NOTICE" 10; then
            headless_check_pass "$(seconds_since "$stopped") s after the server stopped the window says: $(grep -oE "$LOST_NOTICE[^|]*" <<<"$SHOT_TEXT" | head -1)"
        else
            headless_check_fail "no \"Audio device lost\" notice within 10 s of the server stopping: $SHOT_TEXT"
        fi
        # Not listening: no note held from before, no clock running on.
        sleep 1.5
        a="$(headless_shot_text lost-a)"
        sleep 1.2
        b="$(headless_shot_text lost-b)"
        # The tuner's reading carries two decimals ("440.00 Hz"); the
        # reference pitch beside it one ("A = 440.0 Hz").
        if grep -qE "$TUNER_READING" <<<"$a $b"; then
            headless_check_fail "while the device is lost the tuner still shows a reading: $(grep -oE "$TUNER_READING" <<<"$a $b" | head -1)"
        else
            headless_check_pass "while the device is lost the tuner shows no note (it read 440.00 Hz before)"
        fi
        if grep -qE "$SMPTE_TIME" <<<"$a $b"; then
            headless_check_fail "while the device is lost the host card shows a clock: $(grep -oE "$SMPTE_TIME" <<<"$a $b" | tr '\n' ' ')"
        else
            headless_check_pass "while the device is lost the host card shows no running clock"
        fi

        start_server again
        wait_for_ports
        check_tone_again after
        check_saved_choice
        ;;
    start | fresh)
        headless_start_app "$app" || headless_check_abort "the application did not start"
        headless_poll 20 headless_find_window && headless_window_geometry || headless_check_abort "no window without a server"
        if shoot_until_text start "$NO_DEVICE_NOTICE" 15; then
            headless_check_pass "without a server the window says: $(grep -oE "$NO_DEVICE_NOTICE[^|]*" <<<"$SHOT_TEXT" | head -1)"
        else
            headless_check_fail "no \"No audio device\" notice without a server: $SHOT_TEXT"
        fi
        BASELINE="$work/$SHOT_NAME.txt"
        sleep 2
        start_server late
        wait_for_ports
        check_tone_again late
        if [[ "$mode" == start ]]; then
            check_saved_choice
        else
            headless_close_app || headless_check_fail "the window did not close cleanly"
        fi
        ;;
    dialog)
        start_server first
        headless_start_app "$app" || headless_check_abort "the application did not start"
        headless_wait_for_app || headless_check_abort "the application did not come up"
        sleep 1
        stop_server
        sleep 2
        # The window's one Options button, in the editor's header.
        headless_click_word options 'Options' 10 || headless_check_abort "no Options button"
        sleep 1
        headless_click_word menu 'Audio/MIDI' 10 || headless_check_abort "no Audio/MIDI Settings in the Options menu"
        headless_poll 10 dialog_text dialog-away >/dev/null || headless_check_abort "the Audio/MIDI settings did not open"
        sleep 1
        text="$(dialog_text dialog-away)"
        # No device open: no sample rate row at all (it read "0 Hz" before).
        if grep -q 'JACK' <<<"$text" && ! grep -qiE 'Sample rate|(^|[^0-9.])0 *Hz' <<<"$text"; then
            headless_check_pass "while the server is away the dialog shows: $text"
        else
            headless_check_fail "while the server is away the dialog shows: $text"
        fi
        start_server again
        wait_for_ports
        sleep 1.5
        text="$(dialog_text dialog-back)"
        if grep -q 'Sample rate' <<<"$text" && grep -qE '48000|512 samples' <<<"$text"; then
            headless_check_pass "with the server back the dialog shows: $text"
        else
            headless_check_fail "with the server back the dialog does not show the device at 48000 Hz: $text"
        fi
        # Escape closes it once it has the keyboard: a click on its empty
        # lower left corner gives it that.
        info="$(xwininfo -id "$DIALOG")"
        headless_click_at "$(($(awk '/Absolute upper-left X/ { print $NF }' <<<"$info") + 10))" \
            "$(($(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info") + $(awk '/^ *Height:/ { print $NF }' <<<"$info") - 10))"
        xdotool key Escape
        headless_poll 10 bash -c "! xdotool search --onlyvisible --name 'Audio/MIDI Settings' >/dev/null 2>&1" \
            || headless_check_fail "the dialog did not close with Escape"
        check_saved_choice
        ;;
    early)
        # Moments after the start (seconds) at which the server stops, and
        # how long after its return it stops again.
        first_stops=(0.3 0.9 1.5 2.2)
        second_stops=(0.2 0.6 1.0 0.4)
        for round in 0 1 2 3; do
            start_server "start-$round"
            headless_start_app "$app" || headless_check_abort "the application did not start"
            sleep "${first_stops[round]}"
            stop_server
            sleep 1
            start_server "back-$round"
            sleep "${second_stops[round]}"
            stop_server
            sleep 0.5
            start_server "again-$round"
            if ! headless_app_alive; then
                wait "$HEADLESS_APP_PID"
                headless_check_abort "start $((round + 1)): the application went down (exit status $?) when the server stopped ${first_stops[round]} s after its start"
            fi
            if headless_poll 25 headless_app_ports_ready_or_gone && headless_app_alive; then
                headless_check_pass "start $((round + 1)): the server stopped ${first_stops[round]} s after the start and again ${second_stops[round]} s after its return; the application linked its ports again $(seconds_since "$SERVER_READY") s after the server's last return"
            else
                headless_app_alive || headless_check_abort "start $((round + 1)): the application went down while reconnecting"
                headless_check_fail "start $((round + 1)): the application did not link its ports within 25 s of the server's last return"
            fi
            headless_poll 10 headless_find_window || headless_check_abort "start $((round + 1)): no window"
            headless_close_app || headless_check_fail "start $((round + 1)): the window did not close cleanly (status ${HEADLESS_APP_STATUS:-none})"
            stop_server
        done
        ;;
    *)
        headless_check_abort "unknown mode $mode"
        ;;
esac

echo "device $mode: $HEADLESS_FAILURES failed, in $(headless_elapsed) s"
((HEADLESS_FAILURES == 0))
