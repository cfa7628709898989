#!/usr/bin/env bash
# The saved state survives a restart of the standalone application.
#
# Prepares a settings file whose state is in an older form (the locked tempo
# in tenths, a reference pitch above its range, attributes missing), starts the
# application on a private X display with a private HOME, closes it with its
# window's close button and checks that the settings file now holds the state
# as the application saves it: loaded, clamped and written in full.
#
#   state_restart.sh APP TONLARK_STATE_TOOL
set -uo pipefail

app="$1"
tool="$2"
work="$(mktemp -d)"
export HOME="$work/home"
settings="$HOME/.config/Tonlark.settings"
mkdir -p "$HOME/.config"

cleanup()
{
    [[ -n "${app_pid:-}" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*"
    [[ -f "$work/app.log" ]] && cat "$work/app.log"
    exit 1
}

cat >"$work/before.xml" <<'XML'
<TonlarkState tempoTapAssignmentType="1" tempoTapQwertyKeyCode="116" referencePitchTenthsHz="4600"
              compactModePreference="1" tunerDisplayModePreference="7"
              tunerAnalysisEnabledPreference="0" tempoFlashEnabledPreference="1"
              tempoLockPreference="1" tempoLockedBpmTenthsPreference="1205"
              tempoTapSubdivisionPreference="2" tempoAnalysisLowCutEnabledPreference="1"
              tempoAnalysisLowCutHzPreference="85" tempoSpectralLiftOctavePreference="0"
              sectionExpansionPreference="6" miniEditorUiScalePreference="300"/>
XML

expected='<TonlarkState tempoTapAssignmentType="1" tempoTapQwertyKeyCode="116" referencePitchTenthsHz="4500" alwaysOnTopPreference="0" compactModePreference="1" miniModePreference="0" editorDisplayModePreference="0" tunerDisplayModePreference="1" tunerSecondaryViewPreference="1" tunerAnalysisEnabledPreference="0" correlationMeterPreference="1" tempoAnalysisEnabledPreference="1" tempoFlashEnabledPreference="1" tempoLockPreference="1" tempoLockedBpmHundredthsPreference="12050" tempoTapQuantizePreference="0" tempoTapQuantizeResolutionPreference="0" tempoTapSubdivisionPreference="2" tempoAnalysisGainControlPreference="1" tempoAnalysisLowCutEnabledPreference="1" tempoAnalysisLowCutHzPreference="85" tempoAnalysisHighCutEnabledPreference="0" tempoAnalysisHighCutHzPreference="10000" tempoSpectralLiftPreference="0" tempoSpectralLiftOctavePreference="1" tempoSpectralLiftWeightPermillePreference="180" sectionExpansionPreference="6" fullEditorUiScalePreference="100" miniEditorUiScalePreference="200"/>'

"$tool" store "$work/before.xml" "$settings" || fail "could not prepare $settings"

# A private display, whatever the caller has.
for display_number in $(seq 141 190); do
    [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]] && continue
    Xvfb ":$display_number" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    sleep 1
    if kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    xvfb_pid=
done
[[ -n "${xvfb_pid:-}" ]] || fail "could not start Xvfb"
export DISPLAY=":$display_number"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 1 50); do
    window="$(xdotool search --name '^Tonlark$' 2>/dev/null | head -n 1)"
    [[ -n "$window" ]] && break
    sleep 0.2
done
[[ -n "$window" ]] || fail "no window titled Tonlark appeared"
sleep 2

# The close button sits at the right end of the window's own title bar; it is
# the path on which the wrapper writes the state into its settings.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove "$((X + WIDTH - 12))" "$((Y + 12))" click 1

for _ in $(seq 1 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit through its close button"
wait "$app_pid"
status=$?
app_pid=
((status == 0)) || fail "the application exited with status $status"

saved="$("$tool" show "$settings")" || fail "no state in $settings after the restart"

if [[ "$saved" != "$expected" ]]; then
    echo "expected: $expected"
    echo "saved:    $saved"
    fail "the saved state differs"
fi

echo "the state survived a restart: $saved"
exit 0
