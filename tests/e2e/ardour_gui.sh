#!/usr/bin/env bash
# End to end in a real DAW with its GUI: Ardour 7 under Xvfb on a JACK
# server (dummy backend), the plug-in's window open as the session reopens
# it, its keyboard focused as a click in it leaves it.
#
#   ardour_gui.sh VST3 VST3_BUNDLE PLUGIN_NAME
#   ardour_gui.sh LV2 LV2_FOLDER PLUGIN_URI
#
# 1. Space typed in Tonlark's window starts the host's transport: the host
#    card's time runs, it reads the session's 120 BPM and 4/4, and Analyze
#    finds the 120 BPM drums of the track.
# 2. Space again stops it: "Stopped".
# 3. Ctrl+Q typed in Tonlark's window reaches the host: it quits.
set -uo pipefail

format="${1:?usage: ardour_gui.sh VST3|LV2 BUNDLE_OR_FOLDER ID}"
plugin="$(cd "$(dirname "${2:?usage: ardour_gui.sh VST3|LV2 BUNDLE_OR_FOLDER ID}")" && pwd)/$(basename "$2")"
id="${3:?usage: ardour_gui.sh VST3|LV2 BUNDLE_OR_FOLDER ID}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
lua="$here/ardour"
session_tool="$here/ardour_session.py"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"
# shellcheck source=tests/e2e/ardour_plugin.sh
source "$here/ardour_plugin.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-ardour-gui-${format,,}.XXXXXX")"
session="$work/session"
name=tonlark
seconds=24

headless_init "$work"
headless_begin_checks "ardour_gui $format"

for tool in ardour ardour7-lua jackd Xvfb xdotool tesseract python3; do
    command -v "$tool" >/dev/null || headless_check_abort "$tool is not installed (scripts/setup installs it)"
done

export HOME="$HEADLESS_HOME"

ardour_offer_plugin "$format" "$plugin" "$work"

# The session: a stereo track with the plug-in, recorded on the Dummy backend
# (the host's Lua tool has no GUI), its take overwritten with 120 BPM drums.
made=0
for attempt in 1 2; do
    rm -rf "$session"
    if timeout 180 ardour7-lua "$lua/record.lua" "$session" "$name" "$id" "$format" "$seconds" >"$work/record.log" 2>&1 &&
        grep -q "^recorded and saved" "$work/record.log"; then
        made=1
        break
    fi
done
[[ $made == 1 ]] || headless_check_abort "the session was not made: $(grep -E 'rror|assert' "$work/record.log" | head -3)"
python3 "$session_tool" takes "$session" "$work/input.wav" 1.0 >"$work/takes.log" 2>&1 ||
    headless_check_abort "cannot write the drums into the take: $(cat "$work/takes.log")"
rm -rf "$session/peaks"
python3 "$session_tool" gui "$session" >"$work/gui.log" 2>&1 ||
    headless_check_abort "cannot open the plug-in's window in the session: $(cat "$work/gui.log")"

# The host as a user has set it up before: past its first-run wizard, on JACK.
config="$HOME/.config/ardour7"
mkdir -p "$config"
touch "$config/.a7"
cat >"$config/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# A JACK server without real-time scheduling: with it the host stops at a
# dialog about the limit on locked memory that containers keep.
headless_jack_flags()
{
    echo "-S -r"
}

headless_start_display || headless_check_abort "no X display"
headless_start_jack || headless_check_abort "no JACK server"
headless_spawn ardour ardour -a -n "$session/$name.ardour"
host_pid=$HEADLESS_LAST_PID

plugin_window()
{
    HEADLESS_WINDOW="$(xdotool search --onlyvisible --name "Tonlark \\(by Korvane\\)" 2>/dev/null | head -n 1)"
    [[ -n "$HEADLESS_WINDOW" ]]
}

if ! headless_poll 90 plugin_window; then
    xwd -root -silent | convert xwd:- "$work/host-screen.png" 2>/dev/null
    headless_check_abort "the host did not reopen Tonlark's window (its screen: host-screen.png): $(tail -3 "$work/ardour.log")"
fi
headless_poll 10 headless_window_geometry || headless_check_abort "no geometry for Tonlark's window"
sleep 3

# Reads the window into shot NAME (NAME.txt); true when it shows $2.
read_window()
{
    headless_screenshot "$1" && headless_ocr "$1" && grep -Eq "$2" "$HEADLESS_DIR/$1.txt"
}

shot=0
window_shows()
{
    shot=$((shot + 1))
    read_window "window-$shot" "$1"
}

# The SMPTE tile: hh:mm:ss:ff.
smpte()
{
    grep -Eo '[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{2}' "$HEADLESS_DIR/window-$shot.txt" | head -n 1
}

# A click in the tuner's empty middle leaves the keyboard with Tonlark's
# window, as a click in a plug-in's window does.
xdotool mousemove "$((HEADLESS_WIN_X + HEADLESS_WIN_W / 3))" "$((HEADLESS_WIN_Y + HEADLESS_WIN_H * 2 / 5))" click 1
sleep 1
focus="$(xdotool getwindowfocus 2>/dev/null)"
headless_log "keyboard focus on window $focus (Tonlark's: $HEADLESS_WINDOW)"

if window_shows "Stopped"; then
    headless_check_pass "before the transport rolls, the host card reads Stopped"
else
    headless_check_fail "the host card does not read Stopped before playing: $(tr '\n' ' ' <"$HEADLESS_DIR/window-$shot.txt")"
fi

# 1. Space starts the host's transport. (OCR reads the light text on the
#    status pill's green unreliably: playing shows as a running time.)
time_runs()
{
    window_shows "[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{2}" || return 1
    first="$(smpte)"
    sleep 2
    window_shows "[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{2}" || return 1
    second="$(smpte)"
    [[ -n $first && -n $second && $first != "$second" ]]
}

xdotool key space
if headless_poll 20 time_runs; then
    headless_check_pass "Space in Tonlark's window started the host's transport: the host card's time runs ($first, then $second)"
    if grep -q "120.00" "$HEADLESS_DIR/window-$shot.txt" && grep -q "4/4" "$HEADLESS_DIR/window-$shot.txt"; then
        headless_check_pass "the host card reads the session's 120.00 BPM and 4/4"
    else
        headless_check_fail "the host card does not read 120.00 BPM and 4/4: $(tr '\n' ' ' <"$HEADLESS_DIR/window-$shot.txt")"
    fi
    if headless_poll 25 window_shows "1(19|20|21)[.,][0-9] BPM"; then
        headless_check_pass "Analyze finds the drums' tempo: $(grep -Eo '1(19|20|21)[.,][0-9] BPM' "$HEADLESS_DIR/window-$shot.txt" | head -1)"
    else
        headless_check_fail "Analyze did not find 120 BPM: $(tr '\n' ' ' <"$HEADLESS_DIR/window-$shot.txt")"
    fi
else
    headless_check_fail "Space in Tonlark's window did not start the host's transport: $(tr '\n' ' ' <"$HEADLESS_DIR/window-$shot.txt")"
fi

# 2. Space stops it.
xdotool key space
if headless_poll 15 window_shows "Stopped"; then
    headless_check_pass "Space again stopped the host's transport: the host card reads Stopped"
else
    headless_check_fail "Space did not stop the host's transport: $(tr '\n' ' ' <"$HEADLESS_DIR/window-$shot.txt")"
fi

# 3. Ctrl+Q reaches the host: it quits, or asks first whether to save.
windows_before="$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)"
xdotool key ctrl+q
host_quit_or_asks()
{
    headless_has_exited "$host_pid" || [[ "$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)" -gt $windows_before ]]
}
if headless_poll 20 host_quit_or_asks; then
    headless_check_pass "Ctrl+Q in Tonlark's window reached the host (it quit or asked to save)"
else
    headless_check_fail "Ctrl+Q in Tonlark's window did not reach the host"
fi

headless_stop_pid "$host_pid" 10
headless_end_checks
