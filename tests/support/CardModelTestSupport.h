// What the cards' model tests share: a layout per view and the inputs and
// readings they start from.
#pragma once

#include "plugin/editor/tempo/TempoCardModel.h"
#include "plugin/editor/tuner/TunerCardModel.h"

namespace CardModelTestSupport
{
using Layout = TonlarkEditorLayout;
using View = Layout::EditorView;
using SectionId = Layout::SectionId;

// The view becomes two separate settings, at most one of them switched on; the default view leaves
// both off.
inline Layout makeLayout (View view)
{
    Layout layout;
    layout.miniLayout = view == View::mini ? 1 : 0;
    layout.compactModeEnabled = view == View::compact;
    return layout;
}

inline const char* nameOf (View view)
{
    return view == View::mini ? "Mini" : (view == View::compact ? "Compact" : "Default");
}

// The values are stored as given and not checked against each other, so a caller wanting a
// consistent reading must pass matching ones, such as note 69, 440 Hz and 0 cents.
inline tonlark::PitchResult makePitch (int midiNote, float frequencyHz, float cents)
{
    tonlark::PitchResult pitch;
    pitch.hasPitch = true;
    pitch.midiNote = midiNote;
    pitch.frequencyHz = frequencyHz;
    pitch.cents = cents;
    pitch.confidence = 0.9f;
    return pitch;
}

// Sets just the flag and the tempo; other fields keep their defaults.
inline tonlark::TempoResult makeTempo (float bpm)
{
    tonlark::TempoResult tempo;
    tempo.hasTempo = true;
    tempo.bpm = bpm;
    return tempo;
}

//==============================================================================
inline TunerCardModel::Input tunerInput (View view)
{
    // Panel bounds and view come from the same argument, so they agree. A test fills in whatever
    // else it needs on the returned input.
    const auto layout = makeLayout (view);
    TunerCardModel::Input in;
    in.panel = layout.getSectionPanelBounds (SectionId::pitch);
    in.view = view;
    return in;
}

inline TempoCardModel::Input tempoInput (View view)
{
    const auto layout = makeLayout (view);
    TempoCardModel::Input in;
    in.panel = layout.getSectionPanelBounds (SectionId::tempo);
    in.view = view;
    return in;
}
} // namespace CardModelTestSupport
