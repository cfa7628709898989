#!/usr/bin/env bash
# End to end in a real DAW: Ardour 7 run headless (its Lua session tool and
# its command-line export, on the Dummy backend: no JACK, no sound card),
# with the VST3 or the LV2 plug-in.
#
#   ardour_host.sh VST3 VST3_BUNDLE PLUGIN_NAME
#   ardour_host.sh LV2 LV2_FOLDER PLUGIN_URI
#
# 1. The host finds the plug-in and puts it on a stereo track.
# 2. A stereo input (after a lead-in, a tone in the left channel and drums in
#    the right) exports through the plug-in unchanged, sample for sample.
# 3. With no display named, the session reopens with the plug-in and its
#    state is the same, and nothing connects to an X server.
# 4. A preference changed in the stored state survives a reopen and save.
# 5. With DISPLAY naming an X server that goes away during playback, the
#    host plays on and ends normally, never having connected to it.
#
# Ardour 7.3's Lua cannot import a file outside its GUI, so the session
# records the backend's silence for the input's length and the test writes
# its material into the recorded takes.
set -uo pipefail

format="${1:?usage: ardour_host.sh VST3|LV2 BUNDLE_OR_FOLDER ID}"
plugin="$(cd "$(dirname "${2:?usage: ardour_host.sh VST3|LV2 BUNDLE_OR_FOLDER ID}")" && pwd)/$(basename "$2")"
id="${3:?usage: ardour_host.sh VST3|LV2 BUNDLE_OR_FOLDER ID}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
lua="$here/ardour"
session_tool="$here/ardour_session.py"

# shellcheck source=scripts/lib/headless.sh
source "$root/scripts/lib/headless.sh"
# shellcheck source=tests/e2e/ardour_plugin.sh
source "$here/ardour_plugin.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tonlark-ardour-${format,,}.XXXXXX")"
session="$work/session"
name=tonlark
lead_in=1.0
seconds=8

headless_init "$work"
headless_begin_checks "ardour_host $format"

for tool in ardour7-lua ardour7-export strace Xvfb python3; do
    command -v "$tool" >/dev/null || headless_check_abort "$tool is not installed (scripts/setup installs it)"
done

export HOME="$HEADLESS_HOME"

ardour_offer_plugin "$format" "$plugin" "$work"

# ardour7-lua SCRIPT ARGS... with its output in $work/LOG.log: true when
# the script printed the line it ends with.
run_lua()
{
    local log="$1" last="$2" script="$3"
    shift 3
    headless_log "ardour7-lua $script $*"
    timeout 180 ardour7-lua "$lua/$script" "$@" >"$work/$log.log" 2>&1
    grep -q "^$last" "$work/$log.log"
}

lua_error()
{
    grep -E "^Error|assert|rror:" "$work/$1.log" | head -3
}

# The host's own export hangs or aborts now and then, plug-in or none: each
# run is bounded and retried.
export_session()
{
    local dir="$1" out="$2" attempt
    for attempt in 1 2 3; do
        rm -f "$out"
        headless_log "ardour7-export $dir (attempt $attempt)"
        if timeout 45 ardour7-export -b float -o "$out" "$dir" "$name" >"$work/export.log" 2>&1 && [[ -s $out ]]; then
            return 0
        fi
    done
    return 1
}

# A new session with the plug-in (or "none") on its track, recorded and
# saved; made a second time should the host fall over on the first.
record_session()
{
    local dir="$1" log="$2" plugin_id="$3" attempt
    for attempt in 1 2; do
        rm -rf "$dir"
        run_lua "$log" "recorded and saved" record.lua "$dir" "$name" "$plugin_id" "$format" "$seconds" && return 0
    done
    return 1
}

# Connections to an X server in an strace log of the host.
x_connections()
{
    grep -E 'connect\(.*X11-unix' "$1" | head -3
}

# 1. Found and put on a stereo track; the input recorded.
if ! record_session "$session" record "$id"; then
    headless_check_abort "the session with the plug-in was not made: $(lua_error record)"
fi
grep "^plugin:" "$work/record.log" | sed 's/^/PASS: /'

python3 "$session_tool" takes "$session" "$work/input.wav" "$lead_in" >"$work/takes.log" 2>&1 ||
    headless_check_abort "cannot write the input into the takes: $(cat "$work/takes.log")"
rm -rf "$session/peaks"

# 2. The export equals the input.
if export_session "$session" "$work/export.wav"; then
    if python3 "$session_tool" compare "$work/input.wav" "$work/export.wav" "$lead_in" >"$work/compare.log" 2>&1; then
        headless_check_pass "the export equals the input sample for sample after the lead-in: $(tr '\n' ' ' <"$work/compare.log")"
    else
        headless_check_fail "the export differs from the input: $(cat "$work/compare.log")"
    fi
else
    # Before blaming the plug-in: the same session without it.
    cp "$work/export.log" "$work/export-with-plugin.log"
    bare="$work/bare"
    if record_session "$bare" bare none &&
        python3 "$session_tool" takes "$bare" "$work/bare-input.wav" "$lead_in" >/dev/null 2>&1 &&
        export_session "$bare" "$work/bare-export.wav"; then
        headless_check_fail "the export failed three times with the plug-in and works without it: $(tail -3 "$work/export-with-plugin.log")"
    else
        echo "SKIP: the host's export fails without the plug-in too: $(tail -3 "$work/export.log")"
        exit 77
    fi
fi

# 3. Reopened with no display named: the plug-in and its state come back,
#    and no X server is called.
state_before="$(python3 "$session_tool" state "$session")" || headless_check_abort "no plug-in state in the session: $state_before"
if env -u DISPLAY strace -f -e trace=connect -o "$work/reopen.strace" \
    timeout 180 ardour7-lua "$lua/reopen.lua" "$session" "$name" "$format" >"$work/reopen.log" 2>&1 &&
    grep -q "^saved again" "$work/reopen.log"; then
    grep "^reopened:" "$work/reopen.log" | sed 's/^/PASS: /'
    state_after="$(python3 "$session_tool" state "$session")"
    if [[ $state_after == "$state_before" ]]; then
        headless_check_pass "the reopened and saved session holds the same plug-in state"
    else
        headless_check_fail "the plug-in state changed on reopening: before $state_before, after $state_after"
    fi
else
    headless_check_fail "the session did not reopen with the plug-in: $(lua_error reopen)"
fi
connections="$(x_connections "$work/reopen.strace")"
if [[ -z $connections ]]; then
    headless_check_pass "with no display named, the host connected to no X server"
else
    headless_check_fail "with no display named, the host connected to an X server: $connections"
fi

# 4. A preference changed in the stored state survives. The high cut is set
#    out of its range: it comes back clamped only if the plug-in itself read
#    the stored state and the host saved what the plug-in gave back.
python3 "$session_tool" set "$session" referencePitchTenthsHz=4420 correlationMeterPreference=0 \
    tempoAnalysisHighCutHzPreference=30000 >"$work/set.log" 2>&1 ||
    headless_check_fail "cannot change the stored state: $(cat "$work/set.log")"
if run_lua reopen2 "saved again" reopen.lua "$session" "$name" "$format"; then
    state="$(python3 "$session_tool" state "$session")"
    if [[ $state == *'referencePitchTenthsHz="4420"'* && $state == *'correlationMeterPreference="0"'* ]]; then
        headless_check_pass "a reference pitch of 442 Hz and the meter switched off, changed in the stored state, survive a reopen and save"
    else
        headless_check_fail "the changed preferences did not survive: $state"
    fi
    if [[ $state == *'tempoAnalysisHighCutHzPreference="20000"'* ]]; then
        headless_check_pass "the plug-in read the stored state (a high cut of 30000 Hz came back as 20000 Hz)"
    else
        headless_check_fail "the stored high cut of 30000 Hz did not come back clamped to 20000 Hz: $state"
    fi
else
    headless_check_fail "the changed session did not reopen: $(lua_error reopen2)"
fi

# 5. The X server goes away during playback.
headless_start_display || headless_check_abort "no X display"
xvfb_pid="${HEADLESS_PIDS[-1]}"
strace -f -e trace=connect -o "$work/play.strace" \
    timeout 120 ardour7-lua "$lua/play.lua" "$session" "$name" 6 >"$work/play.log" 2>&1 &
host_pid=$!
if headless_poll 60 grep -q "^playing" "$work/play.log"; then
    sleep 1
    headless_log "taking the X server $DISPLAY away"
    headless_stop_pid "$xvfb_pid"
fi
wait "$host_pid"
status=$?
if [[ $status -eq 0 ]] && grep -q "^played" "$work/play.log"; then
    headless_check_pass "the X server $DISPLAY went away during playback and the host played on to the end"
else
    headless_check_fail "the host did not survive its X server going away (exit $status): $(grep -E 'X connection|rror' "$work/play.log" | head -3)"
fi
connections="$(x_connections "$work/play.strace")"
if [[ -z $connections ]]; then
    headless_check_pass "with DISPLAY=$DISPLAY and no editor open, the host connected to no X server"
else
    headless_check_fail "with no editor open, the host connected to an X server: $connections"
fi

((HEADLESS_FAILURES == 0))
