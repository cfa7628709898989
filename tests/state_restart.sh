#!/usr/bin/env bash
# The saved state survives a restart of the standalone application, and a
# damaged one cannot stop it from starting.
#
# Prepares a settings file whose state is in an older form (the locked tempo
# in tenths, a reference pitch above its range, attributes missing), starts the
# application on a private X display with a private HOME, closes it with its
# window's close button and checks that the settings file now holds the state
# as the application saves it: loaded, clamped and written in full (a tempo
# range given the wrong way round is put in order). Then does
# the same with each damaged state in the corpus (states that once hung the
# loader): the application starts, shows its window, closes normally and
# saves the defaults.
#
#   state_restart.sh APP TONLARK_STATE_TOOL
set -uo pipefail

source "$(dirname "$0")/../scripts/lib/headless.sh"

app="$1"
tool="$2"
work="$(mktemp -d)"
headless_init "$work"
settings="$HEADLESS_SETTINGS"

headless_remove_all_on_exit

cat >"$work/before.xml" <<'XML'
<TonlarkState tempoTapAssignmentType="1" tempoTapQwertyKeyCode="116" referencePitchTenthsHz="4600"
              compactModePreference="1" tunerDisplayModePreference="7"
              tunerAnalysisEnabledPreference="0" tempoFlashEnabledPreference="1"
              tempoLockPreference="1" tempoLockedBpmTenthsPreference="1205"
              tempoTapSubdivisionPreference="2" tempoAnalysisLowCutEnabledPreference="1"
              tempoAnalysisLowCutHzPreference="85" tempoSpectralLiftOctavePreference="0"
              sectionExpansionPreference="6" miniEditorUiScalePreference="300"
              tempoPreferredRangeMinBpmPreference="200" tempoPreferredRangeMaxBpmPreference="100"/>
XML

expected='<TonlarkState tempoTapAssignmentType="1" tempoTapQwertyKeyCode="116" referencePitchTenthsHz="4500" alwaysOnTopPreference="0" compactModePreference="1" miniModePreference="0" editorDisplayModePreference="0" tunerDisplayModePreference="1" tunerSecondaryViewPreference="1" tunerAnalysisEnabledPreference="0" correlationMeterPreference="1" tempoAnalysisEnabledPreference="1" tempoFlashEnabledPreference="1" tempoLockPreference="1" tempoLockedBpmHundredthsPreference="12050" tempoTapQuantizePreference="0" tempoTapQuantizeResolutionPreference="0" tempoTapSubdivisionPreference="2" tempoAnalysisGainControlPreference="1" tempoAnalysisLowCutEnabledPreference="1" tempoAnalysisLowCutHzPreference="85" tempoAnalysisHighCutEnabledPreference="0" tempoAnalysisHighCutHzPreference="10000" tempoSpectralLiftPreference="0" tempoSpectralLiftOctavePreference="1" tempoSpectralLiftWeightPermillePreference="180" sectionExpansionPreference="6" fullEditorUiScalePreference="100" miniEditorUiScalePreference="200" tempoPreferredRangeMinBpmPreference="100" tempoPreferredRangeMaxBpmPreference="200" syncOutModePreference="0"/>'

defaults='<TonlarkState tempoTapAssignmentType="0" tempoTapQwertyKeyCode="0" referencePitchTenthsHz="4400" alwaysOnTopPreference="0" compactModePreference="0" miniModePreference="0" editorDisplayModePreference="0" tunerDisplayModePreference="0" tunerSecondaryViewPreference="1" tunerAnalysisEnabledPreference="1" correlationMeterPreference="1" tempoAnalysisEnabledPreference="1" tempoFlashEnabledPreference="0" tempoLockPreference="0" tempoLockedBpmHundredthsPreference="0" tempoTapQuantizePreference="0" tempoTapQuantizeResolutionPreference="0" tempoTapSubdivisionPreference="0" tempoAnalysisGainControlPreference="1" tempoAnalysisLowCutEnabledPreference="0" tempoAnalysisLowCutHzPreference="30" tempoAnalysisHighCutEnabledPreference="0" tempoAnalysisHighCutHzPreference="10000" tempoSpectralLiftPreference="0" tempoSpectralLiftOctavePreference="2" tempoSpectralLiftWeightPermillePreference="180" sectionExpansionPreference="15" fullEditorUiScalePreference="100" miniEditorUiScalePreference="100" tempoPreferredRangeMinBpmPreference="0" tempoPreferredRangeMaxBpmPreference="0" syncOutModePreference="0"/>'

headless_start_display || headless_fail "could not start Xvfb"

# Starts the application with SOURCE (an XML element or a state file) as its
# stored state, closes it and checks the state it saved.
restart_with()
{
    local source="$1" expected="$2" what="$3" saved
    rm -f "$settings"
    "$tool" store "$source" "$settings" || headless_fail "could not prepare $settings with $what"

    headless_start_app "$app" || headless_fail "could not start $app"
    headless_poll 10 headless_window_shown_or_gone && headless_app_alive \
        || headless_fail "with $what: no window titled Tonlark appeared"
    sleep 2

    # The close button of the window's own title bar is the path on which the
    # wrapper writes the state into its settings.
    headless_close_app || headless_fail "with $what: the application did not quit cleanly through its close button"

    saved="$("$tool" show "$settings")" || headless_fail "with $what: no state in $settings after the restart"

    if [[ "$saved" != "$expected" ]]; then
        echo "expected: $expected"
        echo "saved:    $saved"
        headless_fail "with $what: the saved state differs"
    fi
    echo "with $what the application saved: $saved"
}

restart_with "$work/before.xml" "$expected" "an older state"

corpus="$(dirname "$0")/fuzz/corpus"
for damaged in "$corpus"/state-hang-*.state; do
    restart_with "$damaged" "$defaults" "the damaged state $(basename "$damaged")"
done

exit 0
