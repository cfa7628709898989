# shellcheck shell=bash
# Runs the standalone application headless with real (virtual) audio I/O.
# Sourced by scripts/headless-run and by the end-to-end test.
#
# A session owns everything it starts: an Xvfb display, a JACK server with
# the dummy backend (48 kHz, 512-sample periods, a name of its own), the
# application with a private HOME, a WAV player and a recorder. Every process
# is remembered by its id and stopped by headless_stop_all, in reverse order.
#
# Typical use:
#   source scripts/lib/headless.sh
#   headless_init "$out_dir"
#   trap headless_stop_all EXIT
#   headless_start_display && headless_start_jack && headless_write_settings
#   headless_start_app "$app" && headless_wait_for_app
#   headless_play_and_record in.wav "tone:0.9" "clicks:6"
#   headless_close_app
#   headless_stop_all
#
# Everything lands in $HEADLESS_DIR: screenshots (*.png), OCR text (*.txt),
# the recording (output.wav), the logs and the private home with its
# settings file.

HEADLESS_LIB_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
HEADLESS_SAMPLE_RATE=48000
HEADLESS_PERIOD=512
HEADLESS_CLIENT=Tonlark          # the JACK client name is the product name
HEADLESS_WINDOW_TITLE=Tonlark
# One OCR thread: OpenMP threads fighting compilers for two cores make
# tesseract several times slower.
export OMP_THREAD_LIMIT=1

headless_log()
{
    printf '[%6.2fs] %s\n' "$(headless_elapsed)" "$*" | tee -a "$HEADLESS_DIR/session.log" >&2
}

headless_now()
{
    date +%s.%N
}

headless_elapsed()
{
    awk -v now="$(headless_now)" -v start="${HEADLESS_START_TIME:-0}" 'BEGIN { printf "%.2f", now - start }'
}

# Polls a command every 50 ms until it succeeds or the timeout (seconds) ends.
headless_poll()
{
    local timeout="$1"
    shift
    local deadline
    deadline=$(awk -v now="$(headless_now)" -v t="$timeout" 'BEGIN { printf "%.3f", now + t }')

    until "$@"; do
        if awk -v now="$(headless_now)" -v d="$deadline" 'BEGIN { exit !(now > d) }'; then
            return 1
        fi
        sleep 0.05
    done
}

headless_init()
{
    HEADLESS_DIR="$(mkdir -p "$1" && cd "$1" && pwd)"
    HEADLESS_START_TIME="$(headless_now)"
    HEADLESS_PIDS=()
    HEADLESS_NAMES=()
    HEADLESS_OCR_PIDS=()
    HEADLESS_HOME="$HEADLESS_DIR/home"
    HEADLESS_SETTINGS="$HEADLESS_HOME/.config/Tonlark.settings"
    mkdir -p "$HEADLESS_HOME/.config"
    : >"$HEADLESS_DIR/session.log"
}

# For a check that stops at its first failure: on exit everything started is
# stopped and the work folder removed; headless_fail says why, shows what the
# application printed and exits with 1.
headless_remove_all_on_exit()
{
    trap 'headless_stop_all; rm -rf "$HEADLESS_DIR"' EXIT
}

headless_fail()
{
    echo "FAIL: $*"
    [[ -f "$HEADLESS_DIR/app.log" ]] && cat "$HEADLESS_DIR/app.log"
    exit 1
}

# For a run that goes on after a failed check and reports every one:
# headless_begin_checks NAME counts the failures of headless_check_fail and,
# on exit, stops everything and removes the work folder unless a check
# failed (then it says where the files are). headless_check_abort fails and
# stops the run.
headless_begin_checks()
{
    HEADLESS_CHECKS_NAME="$1"
    HEADLESS_FAILURES=0
    trap headless_end_checks EXIT
}

headless_end_checks()
{
    headless_stop_all
    if ((HEADLESS_FAILURES > 0)); then
        echo "$HEADLESS_CHECKS_NAME run failed; its files are in $HEADLESS_DIR"
    else
        rm -rf "$HEADLESS_DIR"
    fi
}

headless_check_pass()
{
    echo "PASS: $*"
}

headless_check_fail()
{
    echo "FAIL: $*"
    HEADLESS_FAILURES=$((HEADLESS_FAILURES + 1))
}

headless_check_abort()
{
    headless_check_fail "$*"
    exit 1
}

# Starts a background process, remembers its id and logs its output.
headless_spawn()
{
    local name="$1"
    shift
    "$@" >"$HEADLESS_DIR/$name.log" 2>&1 &
    HEADLESS_PIDS+=("$!")
    HEADLESS_NAMES+=("$name")
    HEADLESS_LAST_PID=$!
}

headless_is_running()
{
    kill -0 "$1" 2>/dev/null
}

headless_has_exited()
{
    ! kill -0 "$1" 2>/dev/null
}

# Stops one process that this session started: SIGTERM (or the signal
# given), then SIGKILL after the grace period. Never touches anything else.
headless_stop_pid()
{
    local pid="$1" grace="${2:-3}" signal="${3:-TERM}"
    headless_is_running "$pid" || { wait "$pid" 2>/dev/null; return 0; }
    kill -"$signal" "$pid" 2>/dev/null
    if ! headless_poll "$grace" headless_has_exited "$pid"; then
        kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    return 0
}

# Stops a JACK client of ours that only leaves cleanly on SIGINT, such as
# jack_midi_dump: SIGTERM kills it in the middle of a cycle, and a
# synchronous server then waits ten client time-outs (50 s here) for the
# cycle to end, with every other client, the application's quit included,
# stuck behind it.
headless_stop_jack_client() { headless_stop_pid "$1" "${2:-3}" INT; }

headless_stop_all()
{
    local i
    for ((i = ${#HEADLESS_PIDS[@]} - 1; i >= 0; --i)); do
        if headless_is_running "${HEADLESS_PIDS[i]}"; then
            headless_log "stopping ${HEADLESS_NAMES[i]} (pid ${HEADLESS_PIDS[i]})"
        fi
        headless_stop_pid "${HEADLESS_PIDS[i]}"
    done
    HEADLESS_PIDS=()
    HEADLESS_NAMES=()
    headless_remove_jack_segments
}

# JACK keeps at most 8 servers in its shared-memory registry, and a server
# that did not clean up after itself still counts: after a handful of them
# no new server starts. Once our server has stopped, its segments go.
headless_remove_jack_segments()
{
    [[ -n "${JACK_DEFAULT_SERVER:-}" ]] || return 0
    rm -rf "/dev/shm/jack_${JACK_DEFAULT_SERVER}_"* /dev/shm/jack_sem.*"_${JACK_DEFAULT_SERVER}_"* 2>/dev/null
    return 0
}

# --- display ------------------------------------------------------------------

# A private X display: Xvfb picks a free number itself and reports it once it
# accepts connections, so parallel sessions never race for a number.
headless_start_display()
{
    local display_file="$HEADLESS_DIR/display-number"
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >"$HEADLESS_DIR/xvfb.log" 2>&1 &
    HEADLESS_PIDS+=("$!")
    HEADLESS_NAMES+=(xvfb)

    if ! headless_poll 15 test -s "$display_file"; then
        headless_log "Xvfb did not start"
        return 1
    fi

    DISPLAY=":$(tr -dc '0-9' <"$display_file")"
    export DISPLAY
    headless_log "display $DISPLAY"
}

# --- JACK ---------------------------------------------------------------------

headless_jack_flags()
{
    # Synchronous mode: the server waits for every client each cycle instead
    # of dropping the late ones, so a loaded machine slows the run down but
    # never loses samples. Real-time scheduling where permitted keeps the
    # cycles on time when compilers share the cores.
    if chrt -f 1 true 2>/dev/null; then
        echo "-S -R"
    else
        echo "-S -r"
    fi
}

headless_start_jack()
{
    export JACK_DEFAULT_SERVER="tonlark-$$-$RANDOM"
    export JACK_NO_START_SERVER=1
    # shellcheck disable=SC2046
    headless_spawn jackd jackd $(headless_jack_flags) -t 5000 -n "$JACK_DEFAULT_SERVER" \
        -d dummy -r "$HEADLESS_SAMPLE_RATE" -p "$HEADLESS_PERIOD" -C 2 -P 2
    HEADLESS_JACK_PID=$HEADLESS_LAST_PID

    if ! jack_wait -w -t 10 >>"$HEADLESS_DIR/jack_wait.log" 2>&1 \
        || ! headless_is_running "$HEADLESS_JACK_PID"; then
        headless_log "JACK server $JACK_DEFAULT_SERVER did not start"
        return 1
    fi
    headless_log "JACK server $JACK_DEFAULT_SERVER ($(headless_jack_flags))"
}

headless_connections()
{
    # A JACK server that stops answering must not hang the run.
    timeout 5 jack_lsp -c 2>/dev/null
}

# True when port $1 is connected to port $2.
headless_connected()
{
    headless_connections | awk -v a="$1" -v b="$2" '
        /^[^ \t]/ { port = $0; next }
        { sub(/^[ \t]+/, ""); if (port == a && $0 == b) found = 1 }
        END { exit !found }'
}

headless_app_ports_ready()
{
    local ch
    for ch in 1 2; do
        headless_connected "$HEADLESS_CLIENT:in_$ch" "system:capture_$ch" || return 1
        headless_connected "$HEADLESS_CLIENT:out_$ch" "system:playback_$ch" || return 1
    done
}

# --- the application ------------------------------------------------------------

# The application's settings: JACK in and out, and the input monitored
# (passed through to the output). With "first-start" the settings hold the
# device only, as after a user's first choice of device: the application
# then analyses the input but does not pass it through.
headless_write_settings()
{
    # (shouldMuteInput is the stock JUCE wrapper's own switch, for runs of
    # older builds that still mute the input.)
    local monitoring='  <VALUE name="monitorInput" val="1"/>
  <VALUE name="shouldMuteInput" val="0"/>'
    [[ "${1:-}" == first-start ]] && monitoring=""
    cat >"$HEADLESS_SETTINGS" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$HEADLESS_SAMPLE_RATE.0" audioDeviceBufferSize="$HEADLESS_PERIOD"
                 audioDeviceInChans="11" audioDeviceOutChans="11"/>
  </VALUE>
$monitoring
</PROPERTIES>
EOF
}

# Starts the application at $1 with the arguments after it.
headless_start_app()
{
    local app="$1"
    shift
    if [[ ! -x "$app" ]]; then
        headless_log "no application at $app"
        return 1
    fi
    headless_spawn app env HOME="$HEADLESS_HOME" "$app" "$@"
    HEADLESS_APP_PID=$HEADLESS_LAST_PID
    HEADLESS_APP_PATH="$app"
    HEADLESS_APP_ARGS=("$@")
    headless_log "started $app $* (pid $HEADLESS_APP_PID)"
}

# The application's threads, as gdb sees them, into FILE (for a start-up
# that never comes up).
headless_save_app_stacks()
{
    timeout 30 gdb -batch -p "$HEADLESS_APP_PID" -ex "thread apply all bt" >"$1" 2>&1 || true
}

headless_find_window()
{
    HEADLESS_WINDOW="$(xdotool search --onlyvisible --name "^$HEADLESS_WINDOW_TITLE\$" 2>/dev/null | head -n 1)"
    [[ -n "$HEADLESS_WINDOW" ]]
}

# Fills HEADLESS_WIN_X, _Y, _W, _H with the window's place on the screen.
headless_window_geometry()
{
    local line
    line="$(xwininfo -id "$HEADLESS_WINDOW" 2>/dev/null)" || return 1
    HEADLESS_WIN_X="$(awk '/Absolute upper-left X/ { print $NF }' <<<"$line")"
    HEADLESS_WIN_Y="$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$line")"
    HEADLESS_WIN_W="$(awk '/^ *Width:/ { print $NF }' <<<"$line")"
    HEADLESS_WIN_H="$(awk '/^ *Height:/ { print $NF }' <<<"$line")"
    [[ -n "$HEADLESS_WIN_W" && "$HEADLESS_WIN_W" -gt 0 ]]
}

headless_app_alive()
{
    headless_is_running "$HEADLESS_APP_PID"
}

# Waiting for the application ends early when it has exited.
headless_app_ports_ready_or_gone()
{
    headless_app_ports_ready || ! headless_app_alive
}

headless_window_shown_or_gone()
{
    headless_find_window || ! headless_app_alive
}

# Waits until the application has its JACK ports linked to the system ports
# (it links them itself) and shows its window.
headless_wait_for_app()
{
    if ! headless_poll 20 headless_app_ports_ready_or_gone; then
        headless_log "the application's JACK ports did not appear"
        headless_connections >"$HEADLESS_DIR/jack-ports.txt"
        headless_save_app_stacks "$HEADLESS_DIR/app-stacks${HEADLESS_APP_RESTARTED:+-again}.txt"

        # Now and then (twice in a few dozen full runs) the JACK server stops
        # answering while the application registers with it: the
        # application's threads are kept in app-stacks.txt, and the server
        # and the application are started once more, so the checks that
        # follow still run.
        if [[ -z "${HEADLESS_APP_RESTARTED:-}" && -n "${HEADLESS_APP_PATH:-}" ]]; then
            HEADLESS_APP_RESTARTED=1
            echo "note: the application did not come up within 20 s; its threads are in $HEADLESS_DIR/app-stacks.txt; starting JACK and it again"
            headless_stop_pid "$HEADLESS_APP_PID"
            headless_stop_pid "$HEADLESS_JACK_PID"
            headless_start_jack && headless_start_app "$HEADLESS_APP_PATH" "${HEADLESS_APP_ARGS[@]}" && headless_wait_for_app
            return
        fi
        return 1
    fi
    if ! headless_app_alive; then
        headless_log "the application exited during start-up"
        return 1
    fi
    if ! headless_poll 20 headless_window_shown_or_gone || ! headless_app_alive; then
        headless_log "no window titled $HEADLESS_WINDOW_TITLE appeared"
        return 1
    fi
    headless_window_geometry || return 1
    headless_log "window $HEADLESS_WINDOW at ${HEADLESS_WIN_X},${HEADLESS_WIN_Y} size ${HEADLESS_WIN_W}x${HEADLESS_WIN_H}"
    echo "$HEADLESS_WIN_X $HEADLESS_WIN_Y $HEADLESS_WIN_W $HEADLESS_WIN_H" >"$HEADLESS_DIR/window-geometry"
}

# --- screenshots, OCR and the mouse -------------------------------------------

# Grabs the screen into NAME.xwd (xwd is far quicker than a PNG writer, which
# matters when a screenshot has to land inside a two-second note) and notes
# the moment in shot-times.txt. headless_ocr turns it into NAME.png.
# Starts the application at $1 (with the arguments after it) and waits until
# it is up; a failure ends the checks.
headless_start_app_or_abort()
{
    headless_start_app "$@" || headless_check_abort "the application did not start"
    headless_wait_for_app || headless_check_abort "the application did not come up"
}

# The application window's size, as WxH.
headless_window_size()
{
    headless_window_geometry && echo "${HEADLESS_WIN_W}x${HEADLESS_WIN_H}"
}

# Checks that the window comes to the size WxH ($1; the editor's size plus the
# frame) within 4 s; $2 says what that shows.
headless_expect_window_size()
{
    local wanted="$1" what="$2" size
    for _ in $(seq 1 40); do
        size="$(headless_window_size)"
        [[ "$size" == "$wanted" ]] && { headless_check_pass "$what: the window is $size"; return 0; }
        sleep 0.1
    done
    headless_check_fail "$what: the window is $size, not $wanted"
}

headless_screenshot()
{
    local before after
    before="$(headless_now)"
    xwd -root -silent -out "$HEADLESS_DIR/$1.xwd" 2>>"$HEADLESS_DIR/xwd.log" || return 1
    after="$(headless_now)"
    awk -v name="$1" -v a="$before" -v b="$after" 'BEGIN { printf "%s %.3f\n", name, (a + b) / 2 }' \
        >>"$HEADLESS_DIR/shot-times.txt"
}

# Reads screenshot NAME.xwd: keeps the window as NAME.png and writes the text
# to NAME.txt and the word boxes to NAME.tsv. For OCR the window is enlarged
# three times and inverted (dark theme: tesseract reads dark text on light
# ground best, and small labels only when enlarged). It gets an 8-bit
# grey image: tesseract misreads 16-bit PGM files.
HEADLESS_OCR_SCALE=3
headless_ocr()
{
    local name="$1" shot="$HEADLESS_DIR/$1" image="$HEADLESS_DIR/$1-ocr.pgm"
    convert "$shot.xwd" -crop "${HEADLESS_WIN_W}x${HEADLESS_WIN_H}+${HEADLESS_WIN_X}+${HEADLESS_WIN_Y}" +repage \
        -write "$shot.png" -colorspace Gray -resize "$((HEADLESS_OCR_SCALE * 100))%" -negate -depth 8 "$image" \
        2>>"$HEADLESS_DIR/convert.log" || return 1
    rm -f "$shot.xwd"
    tesseract "$image" "$shot" --psm 11 txt tsv >/dev/null 2>>"$HEADLESS_DIR/tesseract.log"
    local status=$?
    rm -f "$image"
    return "$status"
}

# Keeps screenshot NAME.xwd as the window alone, NAME.png, without OCR (for
# a check that reads parts of the window itself).
headless_window_png()
{
    convert "$HEADLESS_DIR/$1.xwd" -crop "${HEADLESS_WIN_W}x${HEADLESS_WIN_H}+${HEADLESS_WIN_X}+${HEADLESS_WIN_Y}" +repage \
        "$HEADLESS_DIR/$1.png" 2>>"$HEADLESS_DIR/convert.log" && rm -f "$HEADLESS_DIR/$1.xwd"
}

# The same in the background, so that reading one screenshot does not delay
# the next. (The audio runs in JACK's own threads and does not wait for it.)
# With HEADLESS_SHOT_OCR=0 the screenshots of headless_play_and_record are
# only cut to the window (NAME.png): reading the whole window takes several
# seconds a shot on a loaded machine.
HEADLESS_SHOT_OCR=1
headless_ocr_in_background()
{
    local reader=headless_ocr
    [[ "$HEADLESS_SHOT_OCR" == 1 ]] || reader=headless_window_png
    bash -c "$(declare -f "$reader"); $(declare -p HEADLESS_DIR HEADLESS_OCR_SCALE \
        HEADLESS_WIN_X HEADLESS_WIN_Y HEADLESS_WIN_W HEADLESS_WIN_H); $reader $1" >/dev/null 2>&1 &
    HEADLESS_PIDS+=("$!")
    HEADLESS_NAMES+=("ocr-$1")
    HEADLESS_OCR_PIDS+=("$!")
}

headless_wait_for_ocr()
{
    local pid status=0
    for pid in "${HEADLESS_OCR_PIDS[@]}"; do
        wait "$pid" || status=1
    done
    HEADLESS_OCR_PIDS=()
    return "$status"
}

# Prints the screen position "x y" of the centre of an OCR word that matches
# the extended regular expression $2 in screenshot $1's word boxes. A word
# alone on its line (a button) wins over one inside a longer label.
headless_find_word()
{
    local name="$1" pattern="$2"
    awk -F '\t' -v pattern="$pattern" -v scale="$HEADLESS_OCR_SCALE" \
        -v ox="$HEADLESS_WIN_X" -v oy="$HEADLESS_WIN_Y" '
        NR > 1 && $1 == 5 {
            line = $3 "/" $4 "/" $5
            words[line]++
            if ($12 ~ pattern && $11 > 30) {
                found[++n] = line
                where[n] = sprintf("%d %d", ox + ($7 + $9 / 2) / scale, oy + ($8 + $10 / 2) / scale)
            }
        }
        END {
            for (i = 1; i <= n; ++i)
                if (words[found[i]] == 1) { print where[i]; exit }
            if (n > 0) print where[1]
        }' "$HEADLESS_DIR/$name.tsv"
}

headless_click_at()
{
    xdotool mousemove --sync "$1" "$2" click 1
}

# Clicks design point X Y of an editor EDITOR_HEIGHT pixels high. The editor
# sits below the window's own title bar; design points of the Default and
# Mini views at 100 % map one to one onto it.
headless_editor_click()
{
    headless_window_geometry || return 1
    headless_click_at "$((HEADLESS_WIN_X + 1 + $1))" "$((HEADLESS_WIN_Y + HEADLESS_WIN_H - 1 - $3 + $2))"
}

# The first tempo with one decimal ("120.0 BPM") in an OCR text, as 120.0;
# OCR now and then splits the last digit off.
headless_read_bpm()
{
    grep -oE '[0-9]{2,3}[.,] *[0-9] *BPM' <<<"$1" | head -1 | tr -d ' ' | grep -oE '[0-9]{2,3}[.,][0-9]' | tr ',' '.'
}

# --- the keyboard ---------------------------------------------------------------

# Presses KEY COUNT times, INTERVAL seconds apart, on a fixed schedule so the
# time xdotool takes does not add up, and prints the tempo the presses had
# (60 / their mean interval, as the application averages taps). The moments
# are the X server's own (milliseconds): a second listener on the window
# sees every key event with its server time. Those are what the application
# receives; the moments xdotool returns are off by its start-up, tens of
# milliseconds that vary on a loaded machine (a 53 ms error over eight taps
# is 1.8 BPM). Where the listener misses a press, the tempo comes from the
# middle of each xdotool call and the log says so. The times go to
# presses.txt.
headless_press_on_schedule()
{
    local key="$1" count="$2" interval="$3" start i wait_for before listener="" log="$HEADLESS_DIR/presses.txt"
    local events="$HEADLESS_DIR/key-events.txt" sent=()
    : >"$events"
    if [[ -n "${HEADLESS_WINDOW:-}" ]] && command -v xev >/dev/null; then
        xev -id "$HEADLESS_WINDOW" -event keyboard >"$events" 2>/dev/null &
        listener=$!
        # A lone Shift does nothing in the window; once the listener has
        # reported one, it is listening (on a loaded machine it may take a
        # while to start).
        local tries
        for ((tries = 0; tries < 10; ++tries)); do
            sleep 0.3
            xdotool key shift
            headless_poll 0.5 grep -q KeyPress "$events" && break
        done
        ((tries < 10)) || headless_log "the key listener reported nothing"
        sleep 0.2
    fi

    start="$(headless_now)"
    for ((i = 0; i < count; ++i)); do
        wait_for=$(awk -v s="$start" -v i="$i" -v d="$interval" -v now="$(headless_now)" \
            'BEGIN { w = s + i * d - now; printf "%.3f", (w > 0 ? w : 0) }')
        sleep "$wait_for"
        before="$(headless_now)"
        xdotool key "$key"
        sent+=("$(awk -v a="$before" -v b="$(headless_now)" 'BEGIN { printf "%.4f", (a + b) / 2 }')")
    done

    local server=()
    if [[ -n "$listener" ]]; then
        sleep 0.3
        kill "$listener" 2>/dev/null
        wait "$listener" 2>/dev/null
        # Every press but the Shift's (xev writes the time on the second line
        # of an event and the key's name on the third).
        mapfile -t server < <(awk '/^KeyPress event/ { press = 1; next }
            press && match($0, /time [0-9]+/) { t = substr($0, RSTART + 5, RLENGTH - 5) / 1000 }
            press && /keysym/ { if ($0 !~ /Shift/) printf "%.3f\n", t; press = 0 }' "$events")
    fi
    {
        echo "sent (middle of each xdotool call): ${sent[*]}"
        echo "X server: ${server[*]}"
    } >"$log"
    local times=("${sent[@]}")
    if ((${#server[@]} == count)); then
        times=("${server[@]}")
    else
        headless_log "the key listener saw ${#server[@]} of $count presses; the tempo is taken from when xdotool ran"
    fi
    awk -v a="${times[0]}" -v b="${times[count - 1]}" -v n="$((count - 1))" 'BEGIN { printf "%.2f", 60 * n / (b - a) }'
}

# Reads the displayed tempo from fresh screenshots NAME-1, NAME-2, ... (at
# most three): the whole window's OCR first; where that misses the readout
# (a control drawn close to it, a loaded machine's half-drawn frame), the
# command READER..., given the window's PNG, prints the value it reads in
# the display's own box (first on its line). Sets HEADLESS_BPM (empty when no
# shot could be read), HEADLESS_BPM_SHOT (the shot it came from) and
# HEADLESS_BPM_TEXT (its OCR text).
headless_read_displayed_bpm()
{
    local name="$1" attempt
    shift
    HEADLESS_BPM=""
    for attempt in 1 2 3; do
        HEADLESS_BPM_SHOT="$name-$attempt"
        HEADLESS_BPM_TEXT="$(headless_shot_text "$HEADLESS_BPM_SHOT")"
        HEADLESS_BPM="$(headless_read_bpm "$HEADLESS_BPM_TEXT")"
        if [[ -z "$HEADLESS_BPM" && $# -gt 0 ]]; then
            HEADLESS_BPM="$("$@" "$HEADLESS_DIR/$HEADLESS_BPM_SHOT.png" 2>/dev/null | awk 'NR == 1 { print $1 }' | grep -xE '[0-9]{2,3}[.][0-9]')"
            [[ -n "$HEADLESS_BPM" ]] && headless_log "$HEADLESS_BPM_SHOT: the tempo read in the display's box: $HEADLESS_BPM"
        fi
        [[ -n "$HEADLESS_BPM" ]] && return 0
        headless_log "$HEADLESS_BPM_SHOT: no tempo read; another screenshot"
        sleep 0.3
    done
    return 1
}

# Teaches the tempo card KEY as its tap key: Learn -> "Learn QWERTY Key",
# then the key.
headless_learn_tap_key()
{
    headless_click_word learn '^Learn$' 10 || return 1
    sleep 0.5
    headless_click_word learn-menu '^QWERTY$' 5 || return 1
    sleep 0.5
    xdotool key "$1"
    sleep 0.5
}

# Prints the OCR text of a fresh screenshot NAME on one line.
headless_shot_text()
{
    headless_screenshot "$1" && headless_ocr "$1" && tr '\n' ' ' <"$HEADLESS_DIR/$1.txt"
}

# Takes screenshots until OCR finds a word matching $2, then clicks it.
# $1 names the screenshots; gives up after $3 seconds.
headless_click_word()
{
    local name="$1" pattern="$2" timeout="${3:-15}" position attempt=0
    local deadline
    deadline=$(awk -v now="$(headless_now)" -v t="$timeout" 'BEGIN { printf "%.3f", now + t }')

    while :; do
        attempt=$((attempt + 1))
        headless_screenshot "$name" && headless_ocr "$name"
        position="$(headless_find_word "$name" "$pattern")"
        if [[ -n "$position" ]]; then
            headless_log "clicking '$pattern' at $position (attempt $attempt)"
            # shellcheck disable=SC2086
            headless_click_at $position
            return 0
        fi
        if awk -v now="$(headless_now)" -v d="$deadline" 'BEGIN { exit !(now > d) }'; then
            headless_log "no word matching '$pattern' in the window"
            return 1
        fi
        sleep 0.3
    done
}

# --- test audio -----------------------------------------------------------------

# Writes BARS bars of a drum loop at BPM (default 120) to OUT (stereo,
# 48 kHz): a kick on 1 and 3, a snare on 2 and 4, hats on every eighth.
headless_make_drum_loop()
{
    local out="$1" bars="$2" bpm="${3:-120}" d="$HEADLESS_DIR/drums-${3:-120}" parts=() i beat bar
    beat=$(awk -v b="$bpm" 'BEGIN { printf "%.6f", 60 / b }')
    bar=$(awk -v b="$beat" 'BEGIN { printf "%.6f", 4 * b }')
    mkdir -p "$d"
    sox -n -r 48000 -c 1 "$d/kick.wav" synth 0.18 sine 150:45 fade q 0.002 0.18 0.16 vol 0.9 &&
        sox -n -r 48000 -c 1 "$d/snare.wav" synth 0.12 whitenoise fade q 0.001 0.12 0.11 vol 0.45 &&
        sox -n -r 48000 -c 1 "$d/hat.wav" synth 0.03 whitenoise highpass 7000 fade q 0.001 0.03 0.028 vol 0.25 || return 1
    _headless_place_hit()
    {
        local at
        at=$(awk -v b="$beat" -v n="$2" 'BEGIN { printf "%.6f", b * n }')
        # (sox warns that the end padding was cut by the trim: it is meant to be.)
        sox "$d/$1.wav" "$d/$1-$2.wav" pad "$at" "$bar" trim 0 "$bar" 2>>"$HEADLESS_DIR/sox.log" && parts+=(-v 1 "$d/$1-$2.wav")
    }
    _headless_place_hit kick 0 && _headless_place_hit kick 2 && _headless_place_hit snare 1 && _headless_place_hit snare 3 || return 1
    for i in 0 0.5 1 1.5 2 2.5 3 3.5; do
        _headless_place_hit hat "$i" || return 1
    done
    sox -m "${parts[@]}" "$d/bar.wav" 2>>"$HEADLESS_DIR/sox.log" && sox "$d/bar.wav" -c 2 "$out" repeat "$((bars - 1))"
}

# --- playing and recording ----------------------------------------------------

headless_wav_seconds()
{
    soxi -D "$1" 2>/dev/null
}

# The player (jack-play) starts playing before it has linked its ports (on a
# busy machine a few hundred milliseconds pass), and it drops about its
# buffer's length at the end of the file. The WAV is therefore played with
# silence before and after it.
HEADLESS_LEAD_IN=1.0
HEADLESS_LEAD_OUT=1.0
HEADLESS_PLAYER_BUFFER=16384

# Plays WAV into the application's inputs and records its outputs. Writes
# input.wav (what was played: the WAV as 48 kHz stereo float with the silence
# around it) and output.wav (the recording). Each further argument
# NAME:SECONDS takes a screenshot NAME.png that many seconds into the WAV
# and reads it with OCR in the background (headless_wait_for_ocr). OCR waits
# for a gap of two seconds between screenshots, so that it never delays one.
headless_play_and_record()
{
    local wav="$1"
    shift
    local input="$HEADLESS_DIR/input.wav"
    local seconds record_seconds ch

    if ! sox "$wav" -r "$HEADLESS_SAMPLE_RATE" -c 2 -e floating-point -b 32 "$input" \
        pad "$HEADLESS_LEAD_IN" "$HEADLESS_LEAD_OUT" 2>>"$HEADLESS_DIR/sox.log"; then
        headless_log "cannot read $wav"
        return 1
    fi
    seconds="$(headless_wav_seconds "$input")" || return 1
    record_seconds=$(awk -v s="$seconds" 'BEGIN { printf "%d", s + 1.5 }')

    # The recorder links itself to the outputs once, when it starts. The
    # outputs are linked to the system already, so the application's set of
    # active channels does not change and its audio callback keeps running.
    headless_spawn recorder jack-record -b 262144 -p "$HEADLESS_CLIENT:out_%d" -n 2 -t "$record_seconds" \
        "$HEADLESS_DIR/output.wav"
    HEADLESS_RECORDER_PID=$HEADLESS_LAST_PID
    if ! headless_poll 10 headless_connected "$HEADLESS_CLIENT:out_1" "jack-record-$HEADLESS_RECORDER_PID:in_1"; then
        headless_log "the recorder did not connect"
        return 1
    fi
    # The recording starts when the recorder is activated, just before it
    # links its ports: the moment that link is seen is its start, to within
    # the polling interval.
    headless_now >"$HEADLESS_DIR/record-start"

    # The player joins the inputs while they are still linked to the (silent)
    # system capture ports, and the capture links go only afterwards, so the
    # inputs never become unconnected: every change in the set of connected
    # ports makes the device restart its callback and drop audio.
    # Zero-order hold passes a file at the server's rate through unaltered.
    headless_spawn player env JACK_PLAY_CONNECT_TO="$HEADLESS_CLIENT:in_%d" \
        jack-play -n feeder -u -c 3 -b "$HEADLESS_PLAYER_BUFFER" "$input"
    HEADLESS_PLAYER_PID=$HEADLESS_LAST_PID
    if ! headless_poll 10 headless_connected "$HEADLESS_CLIENT:in_2" feeder:out_2; then
        headless_log "the player did not connect"
        return 1
    fi
    local play_start
    play_start="$(headless_now)"
    headless_log "playing $wav"
    for ch in 1 2; do
        jack_disconnect "system:capture_$ch" "$HEADLESS_CLIENT:in_$ch" 2>>"$HEADLESS_DIR/jack_connect.log"
    done

    local spec name name_done at wait_for pending=()
    for spec in "$@"; do
        name="${spec%%:*}"
        at="${spec#*:}"
        wait_for=$(awk -v start="$play_start" -v at="$at" -v now="$(headless_now)" \
            -v lead="$HEADLESS_LEAD_IN" 'BEGIN { w = start + lead + at - now; printf "%.3f", (w > 0 ? w : 0) }')
        if awk -v w="$wait_for" 'BEGIN { exit !(w >= 2) }'; then
            for name_done in "${pending[@]}"; do
                headless_ocr_in_background "$name_done"
            done
            pending=()
        fi
        sleep "$wait_for"
        headless_screenshot "$name" && pending+=("$name")
        headless_log "screenshot $name"
    done
    for name_done in "${pending[@]}"; do
        headless_ocr_in_background "$name_done"
    done

    if ! headless_poll "$((record_seconds + 15))" headless_has_exited "$HEADLESS_RECORDER_PID"; then
        headless_log "the recorder did not finish"
        return 1
    fi
    wait "$HEADLESS_RECORDER_PID" 2>/dev/null
    headless_stop_pid "$HEADLESS_PLAYER_PID"
    headless_log "recorded $HEADLESS_DIR/output.wav"
}

# Compares output.wav with input.wav (compare.txt) and places every
# screenshot on the WAV's time line (shots.txt: NAME SECONDS), from the
# recorder's start and where the WAV's first sample lies in the recording.
headless_measure()
{
    python3 "$HEADLESS_LIB_DIR/wavtool.py" compare "$HEADLESS_DIR/input.wav" "$HEADLESS_DIR/output.wav" \
        >"$HEADLESS_DIR/compare.txt"
    local lag status=0
    lag="$(awk -F= '$1 == "lag_samples" { print $2 }' "$HEADLESS_DIR/compare.txt")"
    if [[ -z "$lag" ]]; then
        # Without sound to align, the player is taken to have started with
        # the recorder.
        lag=0
        status=1
    fi
    [[ -f "$HEADLESS_DIR/record-start" && -f "$HEADLESS_DIR/shot-times.txt" ]] || return 1
    awk -v start="$(cat "$HEADLESS_DIR/record-start")" -v lag="$lag" -v lead="$HEADLESS_LEAD_IN" \
        -v rate="$HEADLESS_SAMPLE_RATE" '
        { printf "%s %.2f\n", $1, $2 - start - (lag / rate + lead) }' "$HEADLESS_DIR/shot-times.txt" \
        >"$HEADLESS_DIR/shots.txt"
    return "$status"
}

# The screenshots (from shots.txt) taken between $1 and $2 seconds into the WAV.
headless_shots_between()
{
    awk -v from="$1" -v to="$2" '$2 >= from && $2 <= to { print $1 }' "$HEADLESS_DIR/shots.txt"
}

# --- closing --------------------------------------------------------------------

# Closes the window the way a user does, with the close button of the
# window's own title bar (there is no window manager), and waits for the
# application to save its settings and exit.
headless_close_app()
{
    headless_app_alive || { headless_log "the application is not running"; return 1; }
    headless_window_geometry || return 1
    headless_click_at "$((HEADLESS_WIN_X + HEADLESS_WIN_W - 17))" "$((HEADLESS_WIN_Y + 14))"

    # A window that was still moving or resizing when it was measured (a busy
    # machine) can take the click elsewhere: measure it again and click once
    # more, as a user would, keeping a picture of what the first click met.
    if ! headless_poll 10 headless_has_exited "$HEADLESS_APP_PID"; then
        headless_log "still running 10 s after the close button was clicked; clicking it again"
        headless_screenshot close-missed >/dev/null 2>&1
        headless_window_geometry || return 1
        headless_click_at "$((HEADLESS_WIN_X + HEADLESS_WIN_W - 17))" "$((HEADLESS_WIN_Y + 14))"
    fi

    if ! headless_poll 15 headless_has_exited "$HEADLESS_APP_PID"; then
        headless_log "the application did not exit after its close button was clicked"
        return 1
    fi
    wait "$HEADLESS_APP_PID"
    HEADLESS_APP_STATUS=$?
    headless_log "the application exited with status $HEADLESS_APP_STATUS"
    [[ "$HEADLESS_APP_STATUS" -eq 0 ]]
}
