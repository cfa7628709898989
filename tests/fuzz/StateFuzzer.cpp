// libFuzzer target: feeds arbitrary bytes to the processor's state loader.
//
// Whatever the input, loading must not crash or trip a sanitizer, and must
// leave every preference inside its documented range, the engine running with
// the stored settings, and a state that saves and reloads to itself.
#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
// Aborts instead of returning an error, because a crash is what makes libFuzzer report the input
// and keep it. Unlike assert, it also works in builds with NDEBUG.
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state invariant broken: %s\n", what);
        std::abort();
    }
}

// Both ends are allowed values.
bool inRange (int value, int lowest, int highest)
{
    return value >= lowest && value <= highest;
}

juce::MemoryBlock saveState (TonlarkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Checks the preferences first and then that the engine runs with the same values. The first
// broken rule ends the process, so later ones go unreported.
void checkPreferences (TonlarkAudioProcessor& p)
{
    const auto tap = p.getTempoTapAssignment();
    // Type and key code must agree: no assignment goes with key code 0, and a key assignment needs
    // a positive code. Every other combination fails.
    require ((tap.type == TempoTapAssignment::none && tap.keyCode == 0)
                 || (tap.type == TempoTapAssignment::qwertyKey && tap.keyCode > 0),
             "tap assignment");
    // In tenths of a hertz, so 430.0 to 450.0 Hz.
    require (inRange (p.getReferencePitchTenths(), 4300, 4500), "reference pitch");
    require (inRange (p.getEditorDisplayModePreference(), 0, 2), "editor display mode");
    require (inRange (p.getTunerDisplayModePreference(), 0, 1), "tuner display mode");
    // In hundredths, so up to 400.00 BPM; the starting state's 133 BPM is 13300.
    require (inRange (p.getTempoLockedBpmHundredths(), 0, 40000), "locked tempo");
    require (inRange (p.getTempoTapQuantizeResolutionPreference(), 0, 2), "quantize resolution");
    require (inRange (p.getTempoTapSubdivisionPreference(), 0, 2), "tap subdivision");
    require (inRange (static_cast<int> (p.getTempoAnalysisLowCutHzPreference()), 20, 200), "low cut");
    require (inRange (static_cast<int> (p.getTempoAnalysisHighCutHzPreference()), 2000, 20000), "high cut");
    require (inRange (p.getTempoSpectralLiftOctavePreference(), 1, 2), "spectral lift octaves");
    require (inRange (p.getTempoSpectralLiftWeightPermille(), 0, 500), "spectral lift weight");
    // 15 is four bits set, so a bit above the fourth is refused.
    require (inRange (p.getSectionExpansionPreference(), 0, 15), "section mask");
    require (inRange (p.getEditorUiScalePreference (false), 75, 200), "full view scale");
    require (inRange (p.getEditorUiScalePreference (true), 75, 200), "mini view scale");

    const auto rangeMin = p.getTempoPreferredRangeMinBpmPreference(), rangeMax = p.getTempoPreferredRangeMaxBpmPreference();
    // Zero means automatic only when both ends are zero. A half-set pair such as 0 and 180 fails,
    // and so does an empty band such as 120 to 120.
    require ((rangeMin == 0 && rangeMax == 0) || (inRange (rangeMin, 30, 300) && inRange (rangeMax, 30, 300) && rangeMin < rangeMax),
             "tempo range automatic or an ordered band in 30..300");

    auto& engine = p.getAnalysisEngine();
    require (engine.isTunerEnabled() == p.getTunerAnalysisEnabledPreference()
                 && engine.isTempoEnabled() == p.getTempoAnalysisEnabledPreference()
                 && engine.isCorrelationEnabled() == p.getCorrelationMeterPreference(),
             "section enables reach the engine");
    // The cut-offs are compared as whole hertz, so a fraction in the preference is not a mismatch.
    require (engine.isLowCutEnabled() == p.getTempoAnalysisLowCutEnabledPreference()
                 && engine.getLowCutHz() == static_cast<int> (p.getTempoAnalysisLowCutHzPreference())
                 && engine.isHighCutEnabled() == p.getTempoAnalysisHighCutEnabledPreference()
                 && engine.getHighCutHz() == static_cast<int> (p.getTempoAnalysisHighCutHzPreference()),
             "filter settings reach the engine");
    require (engine.isSpectralLiftEnabled() == p.getTempoSpectralLiftPreference()
                 && engine.getSpectralLiftOctaves() == p.getTempoSpectralLiftOctavePreference()
                 && engine.getSpectralLiftWeightPermille() == p.getTempoSpectralLiftWeightPermille(),
             "spectral lift reaches the engine");
    const auto band = engine.getPreferredTempoRange();
    require (band.minBpm == rangeMin && band.maxBpm == rangeMax, "tempo range reaches the engine");
}

// A state away from every default, restored before each input so a load that
// changes only part of it is visible to the round-trip check.
juce::MemoryBlock makeStartingState()
{
    // This processor lives only for the call; the saved bytes are all that is kept.
    TonlarkAudioProcessor p;
    p.setTempoTapQwertyAssignment ('t');
    p.setReferencePitchHz (443.0f);
    p.setCompactModePreference (true);
    p.setEditorDisplayModePreference (1);
    p.setTunerDisplayModePreference (1);
    p.setTunerAnalysisEnabledPreference (false);
    p.setTempoLockPreference (true, 133.0f);
    p.setTempoTapSubdivisionPreference (2);
    p.setTempoAnalysisFilterPreference (true, 80.0f, true, 5000.0f);
    p.setTempoSpectralLiftPreference (true, 1, 0.3f);
    p.setSectionExpansionPreference (3);
    p.setEditorUiScalePreference (true, 90);
    p.setTempoPreferredRangePreference (90, 180);
    return saveState (p);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Static, so that the processors are built once and not for every input, which keeps the
    // fuzzer fast. The price is that their state carries over from one call to the next.
    static TonlarkAudioProcessor processor;
    static TonlarkAudioProcessor reloaded;
    static const auto startingState = makeStartingState();

    // Clears what the previous input left behind. Without it a failure could depend on the inputs
    // before it and would not repeat from the saved input alone.
    processor.setStateInformation (startingState.getData(), static_cast<int> (startingState.getSize()));

    // The loader takes its size as an int. A larger size would not survive the cast and could turn
    // negative, so it is limited first.
    const auto clampedSize = static_cast<int> (std::min<std::size_t> (size, std::numeric_limits<int>::max()));
    processor.setStateInformation (data, clampedSize);
    checkPreferences (processor);

    const auto saved = saveState (processor);
    // This processor is not reset, so it still holds the previous input's state. A value that is
    // saved but not restored on loading can then show up as a difference.
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // Compares the saved bytes, not the input, which may be malformed and need not come back
    // unchanged.
    require (saveState (reloaded) == saved, "a loaded state saves and reloads to itself");

    return 0;
}
