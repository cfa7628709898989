// The cost of painting each card once, rendered into an image at 100 % and
// 200 % UI scale, so that a slow drawing path shows up.
//
//   xvfb-run -a build/benchmarks/tonlark_card_paint_benchmarks
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Fixed readings, so each run draws the same content. 443 Hz lies about 12 cents above note 69 at
// a 440 Hz reference, which gives the tuner a reading off centre.
tonlark::AnalysisState makeState()
{
    tonlark::AnalysisState state;
    state.inputLevel.hasSignal = true;
    state.inputLevel.rmsDb = -18.4f;
    state.pitch.hasPitch = true;
    state.pitch.confidence = 0.94f;
    state.pitch.frequencyHz = 443.0f;
    state.pitch.midiNote = 69;
    state.tempo.hasTempo = true;
    state.tempo.bpm = 98.5f;
    state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.result.bpm = 120.0f;
    return state;
}

enum class Card
{
    host,
    tunerNeedle,
    tunerStrobe,
    tempo
};

// Builds a real processor and editor, picks one card and times only its painting; all the setup
// stays outside the loop.
void paintCard (benchmark::State& st, Card which)
{
    const auto scale = static_cast<int> (st.range (0));
    TonlarkAudioProcessor processor;
    // Both preferences are set before the editor is constructed, so it is built with the scale and
    // tuner display under test.
    processor.setEditorUiScalePreference (false, scale);
    processor.setTunerDisplayModePreference (which == Card::tunerStrobe ? 1 : 0);
    TonlarkAudioProcessorEditor editor (processor);
    editor.showAnalysisState (makeState());

    juce::Component* card = &editor.getTempoCard();

    if (which == Card::host)
        card = &editor.getHostCard();
    else if (which == Card::tunerNeedle || which == Card::tunerStrobe)
        card = &editor.getTunerCard();

    // Sized from the card after scaling and allocated once, so the allocation is not part of the
    // timing.
    juce::Image image (juce::Image::ARGB, card->getWidth(), card->getHeight(), true);

    for (auto _ : st)
    {
        // A fresh graphics context is made in each pass and counts towards the time. The image is
        // not cleared, so each pass paints over the last.
        juce::Graphics g (image);
        card->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
}

// What a beat in Live repaints of the tempo card: the bars' band only.
void BM_PaintTempoBeatBars (benchmark::State& st)
{
    TonlarkAudioProcessor processor;
    processor.setEditorUiScalePreference (false, static_cast<int> (st.range (0)));
    TonlarkAudioProcessorEditor editor (processor);
    editor.showAnalysisState (makeState());

    auto& card = editor.getTempoCard();
    // Scales the model's area to editor coordinates, then subtracts the card's position, because
    // painting starts at the card's own top left corner. A band at y 300 in a card at y 200 is
    // clipped at y 100.
    const auto bars = editor.scaleBoundsToLocal (card.getModel().getBeatMeterArea()) - card.getPosition();
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);

    for (auto _ : st)
    {
        juce::Graphics g (image);
        // The clip belongs to the graphics context, so it has to be set again for the new one in
        // each pass.
        g.reduceClipRegion (bars);
        card.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
}

// Each wrapper fixes the card and leaves the single State argument that BENCHMARK expects; its
// name labels the result.
void BM_PaintHostCard (benchmark::State& st) { paintCard (st, Card::host); }
void BM_PaintTunerCardNeedle (benchmark::State& st) { paintCard (st, Card::tunerNeedle); }
void BM_PaintTunerCardStrobe (benchmark::State& st) { paintCard (st, Card::tunerStrobe); }
void BM_PaintTempoCard (benchmark::State& st) { paintCard (st, Card::tempo); }
} // namespace

// The arguments come back through st.range (0) as the UI scale in percent.
BENCHMARK (BM_PaintHostCard)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintTunerCardNeedle)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintTunerCardStrobe)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintTempoCard)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintTempoBeatBars)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
