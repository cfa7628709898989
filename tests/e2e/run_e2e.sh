#!/usr/bin/env bash
# End to end: the real standalone application with real (virtual) audio I/O.
#
#   run_e2e.sh APP
#
# Starts its own X display and JACK server, starts APP with JACK in and out,
# clicks Live, plays 2 s of A 440 Hz and 8 s of clicks at 120 BPM into the
# inputs while recording the outputs and taking screenshots, closes the window
# with its close button, then checks:
#   - the output is the input passed through (level within 0.1 dB,
#     correlation above 0.99 once aligned);
#   - the window shows its title and buttons, and Live took effect;
#   - the tone read as A / 440 Hz and the clicks near 120 BPM (reported as
#     skipped while the window shows no value at all);
#   - the settings file rewritten at exit holds the processor's state.
# Every process it started is stopped, also on failure; on failure the
# screenshots, recordings and logs stay in the folder it names.
set -uo pipefail

app="${1:?usage: run_e2e.sh APP}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

for tool in Xvfb jackd jack_wait jack_lsp jack_disconnect jack-play jack-record xdotool xwininfo xwd convert \
    tesseract sox soxi chrt python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; scripts/setup installs it"
        exit 1
    fi
done

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-e2e.XXXXXX")"
failures=0
skips=0

# A deadline of its own, below CTest's, so that the clean-up always runs.
deadline_seconds="${TONLARK_E2E_DEADLINE:-200}"

finish()
{
    [[ -n "${watchdog_pid:-}" ]] && kill "$watchdog_pid" 2>/dev/null && wait "$watchdog_pid" 2>/dev/null
    headless_stop_all
    if ((failures > 0)); then
        echo "end-to-end run failed; its files are in $work"
    else
        rm -rf "$work"
    fi
}
trap finish EXIT
trap 'echo "FAIL: interrupted or out of time"; failures=$((failures + 1)); exit 1' INT TERM
# The watchdog takes its sleep along when it is stopped, and keeps off the
# test's output, which CTest reads until every holder has closed it.
(
    sleep "$deadline_seconds" &
    sleeper=$!
    trap 'kill "$sleeper"; exit 0' TERM
    wait "$sleeper" && kill -TERM $$
) >/dev/null 2>&1 &
watchdog_pid=$!

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs one verdict of e2e_checks.py and counts it.
check()
{
    python3 "$here/e2e_checks.py" "$@"
    case $? in
        0) ;;
        77) skips=$((skips + 1)) ;;
        *) failures=$((failures + 1)) ;;
    esac
}

abort()
{
    fail "$*"
    exit 1
}

headless_init "$work"
# The test signal is written while the display, the server and the
# application start.
headless_spawn generate python3 "$root/scripts/lib/wavtool.py" generate "$work/test-signal.wav"
generate_pid=$HEADLESS_LAST_PID

headless_start_display || abort "no X display"
headless_start_jack || abort "no JACK server"
headless_write_settings
headless_start_app "$app" || abort "the application did not start"
headless_wait_for_app || abort "the application did not come up"

# The screenshot that finds the Live button doubles as the picture of the
# window in silence, before Live.
headless_click_word before '^Live$' 20 || abort "the window offers no Live button"

wait "$generate_pid" || abort "cannot write the test signal"

# The tone plays from 0 to 2 s, the clicks from 2 to 10 s. Several shots
# per part: on a loaded machine a shot can land late, and the checks use
# the ones that fell inside each part.
headless_play_and_record "$work/test-signal.wav" tone-1:0.5 tone-2:0.9 tone-3:1.3 tone-4:1.7 \
    clicks-1:7.5 clicks-2:9.3 \
    || abort "playing and recording failed"

headless_close_app || fail "the window did not close cleanly"
headless_wait_for_ocr
headless_stop_all
headless_measure
touch "$work/shots.txt"

# The OCR text files of the screenshots taken between $1 and $2 seconds
# into the WAV.
texts_between()
{
    local name
    for name in $(headless_shots_between "$1" "$2"); do
        echo "$work/$name.txt"
    done
}

mapfile -t tone_texts < <(texts_between 0.3 1.95)
mapfile -t click_texts < <(texts_between 4.0 10.0)
mapfile -t played_texts < <(texts_between 0.0 10.0)
shot_times="$(tr '\n' ' ' <"$work/shots.txt")"

check audio "$work/compare.txt" 0.1 0.99
check static "$work/before.txt"
if ((${#played_texts[@]} > 0)); then
    check live "$work/before.txt" "${played_texts[@]}"
else
    fail "no screenshot was taken while the WAV played (taken at: $shot_times)"
fi
if ((${#tone_texts[@]} > 0)); then
    check pitch "$work/before.txt" "${tone_texts[@]}"
else
    fail "no screenshot landed during the tone (taken at: $shot_times)"
fi
if ((${#click_texts[@]} > 0)); then
    check tempo 120 "${click_texts[@]}"
else
    fail "no screenshot landed during the clicks (taken at: $shot_times)"
fi
check settings "$HEADLESS_SETTINGS"

echo "end-to-end: $failures failed, $skips skipped, in $(headless_elapsed) s"
((failures == 0))
