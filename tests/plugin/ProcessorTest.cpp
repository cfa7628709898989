/*
 * Drives the whole processor through its public calls and checks the samples it returns, the
 * snapshots it publishes and the preferences it keeps. Audio tests prepare it, push blocks that
 * are processed in place, and compare them with values worked out by hand for pass-through, the
 * mute and monitoring ramps and the tempo preview. Settings made before preparation apply from the
 * first sample, while those made afterwards fade in. Preference tests need no audio: they set
 * values outside the range and read back what was kept, in places from the analysis engine too.
 * The last tests compare a processor created for a host with one created for the standalone
 * application.
 */
#include "plugin/PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// GoogleTest builds a new fixture for each test, so mute, monitoring and preview state never carry
// over from one test to the next.
class ProcessorTest : public ::testing::Test
{
protected:
    void prepare (double sampleRate, int blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock (buffer, midi);
    }

    TonlarkAudioProcessor processor;
    juce::MidiBuffer midi;
};

// Renders `totalSamples` of silence through the processor in blocks and
// returns channel 0 of the output.
std::vector<float> renderSilence (TonlarkAudioProcessor& processor, int totalSamples, int blockSize)
{
    std::vector<float> out;
    juce::MidiBuffer midi;

    for (int done = 0; done < totalSamples; done += blockSize)
    {
        // The last block is cut to what is left, so the result has exactly `totalSamples` samples:
        // 100000 in blocks of 480 is 208 full blocks and one of 160. Later calls on the same
        // processor carry on where the last one stopped.
        juce::AudioBuffer<float> buffer (2, std::min (blockSize, totalSamples - done));
        buffer.clear();
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }

    return out;
}
} // namespace

TEST_F (ProcessorTest, PassesTheInputThrough)
{
    prepare (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    tonlark::test::fillSine (buffer, 440.0, 48000.0, 0.5f);
    // Processing overwrites the buffer, so the reference has to be copied beforehand.
    juce::AudioBuffer<float> original (buffer);

    process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

// The ramp lasts 64 samples, or one block when the block is shorter, so it is over by the next
// block whatever the size. Sizes below, at and above 64 cover the three cases.
TEST_F (ProcessorTest, MuteRampReachesItsTargetExactly)
{
    for (const auto blockSize : { 32, 64, 256 })
    {
        SCOPED_TRACE (blockSize);
        // Preparing again for the new block size starts each round with the input unmuted and no
        // ramp under way.
        prepare (48000.0, blockSize);
        const auto rampLength = std::min (blockSize, 64);

        juce::AudioBuffer<float> buffer (2, blockSize);
        tonlark::test::fillConstant (buffer, 1.0f);
        processor.setTunerMuteEnabled (true);
        process (buffer);

        for (int i = 0; i < blockSize; ++i)
        {
            // The first sample is still at full gain and the last of a 64-sample ramp is at 1/64;
            // zero itself comes on the sample after. With blocks of 32 or 64 that sample belongs
            // to the next block, which is why the next block is checked too.
            const auto expected = i < rampLength ? 1.0f - static_cast<float> (i) / static_cast<float> (rampLength) : 0.0f;
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-6f) << "sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
        }

        // The buffer now holds the muted output; without a refill the silence would prove nothing.
        tonlark::test::fillConstant (buffer, 1.0f);
        process (buffer);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << "muted blocks stay silent";

        processor.setTunerMuteEnabled (false);
        tonlark::test::fillConstant (buffer, 1.0f);
        process (buffer);
        EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
        // The way up mirrors the way down: it starts at 0 and its last step is 63/64 for a
        // 64-sample ramp, or 31/32 in blocks of 32.
        EXPECT_NEAR (buffer.getSample (0, rampLength - 1), static_cast<float> (rampLength - 1) / static_cast<float> (rampLength), 1.0e-6f);

        tonlark::test::fillConstant (buffer, 1.0f);
        process (buffer);
        EXPECT_EQ (buffer.getSample (0, 0), 1.0f) << "the next block starts at the target";
    }
}

// At 120 BPM a beat is half a second, 24000 samples. The render goes on to 100000 so that a fifth
// click, due at 96000, would be caught.
TEST_F (ProcessorTest, PreviewPlaysFourClicksAtTheTempo)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    prepare (sampleRate, blockSize);

    processor.startTempoPreview (120.0f);
    const auto out = renderSilence (processor, 100000, blockSize);

    // The click sounds from its start for 1248 samples (26 ms); everything
    // else is silence.
    const std::vector<int> starts { 0, 24000, 48000, 72000 };
    constexpr int clickLength = 1248;

    for (int i = 0; i < static_cast<int> (out.size()); ++i)
    {
        // The start itself is left out because a sine from phase 0 gives exactly zero there, so
        // that sample is tested as silence.
        const auto inClick = std::any_of (starts.begin(), starts.end(), [i] (int s)
                                          { return i > s && i < s + clickLength; });

        if (inClick)
            ASSERT_NE (out[static_cast<size_t> (i)], 0.0f) << "sample " << i;
        else
            ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << "sample " << i;
    }

    for (const auto start : starts)
    {
        // A 1850 Hz sine from phase 0 under an envelope that starts at 0.115
        // and decays to exp (-7.5) of that by the end of the click.
        for (int k = 0; k < clickLength; ++k)
        {
            // 11623.89 is 2 pi times 1850, the angular frequency. From about sample 1057 the
            // envelope lies below the tolerance of 2.0e-4, so over the tail it is the nonzero
            // check above that pins the length of the click.
            const auto expected = 0.115 * std::sin (k * 11623.892818282235 / 48000.0)
                                  * std::exp (-7.5 * k / static_cast<double> (clickLength));
            ASSERT_NEAR (out[static_cast<size_t> (start + k)], expected, 2.0e-4) << "sample " << k << " of the click at " << start;
        }
    }

    EXPECT_FALSE (processor.isTempoPreviewPlaying());
}

// The fourth click starts at sample 72000, the first one after this render. 960 samples later it
// is still inside its 1248; another 960 reach 73920, past its end at 73248.
TEST_F (ProcessorTest, PreviewStatusEndsAfterTheFourthClick)
{
    prepare (48000.0, 480);
    processor.startTempoPreview (120.0f);
    renderSilence (processor, 72000, 480);
    EXPECT_TRUE (processor.isTempoPreviewPlaying()) << "the fourth click has not started yet";
    renderSilence (processor, 960, 480);
    EXPECT_TRUE (processor.isTempoPreviewPlaying()) << "the fourth click is still sounding";
    renderSilence (processor, 960, 480);
    EXPECT_FALSE (processor.isTempoPreviewPlaying());
}

TEST_F (ProcessorTest, PreviewIsMutedWithTheInputAndIgnoresBadTempi)
{
    prepare (48000.0, 480);
    processor.setTunerMuteEnabled (true);
    // One block lets the mute ramp run out, so the click starts at a gain already at zero and not
    // during the fade.
    renderSilence (processor, 480, 480);
    processor.startTempoPreview (120.0f);
    const auto muted = renderSilence (processor, 48000, 480);
    EXPECT_TRUE (std::all_of (muted.begin(), muted.end(), [] (float x)
                              { return x == 0.0f; }));

    processor.setTunerMuteEnabled (false);
    // Only two of the four muted clicks have passed and the third is due on the next sample, so
    // silence in the first round below also requires the old preview to be gone.
    prepare (48000.0, 480);
    // NaN fails every ordered comparison, so a plain test for zero or less would let it through;
    // 0.004 is positive but less than half a hundredth of a BPM.
    for (const auto bpm : { 0.0f, -10.0f, 0.004f, std::nanf ("") })
    {
        processor.startTempoPreview (bpm);
        const auto out = renderSilence (processor, 4800, 480);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x)
                                  { return x == 0.0f; }))
            << bpm;
        EXPECT_FALSE (processor.isTempoPreviewPlaying());
    }
}

TEST_F (ProcessorTest, StopPreviewSilencesTheNextBlock)
{
    prepare (48000.0, 480);
    processor.startTempoPreview (120.0f);
    renderSilence (processor, 480, 480);
    EXPECT_TRUE (processor.isTempoPreviewPlaying());
    // 480 samples in, the first click is still sounding. Stopping has to clear the status at once,
    // before another block runs, and cut the click off.
    processor.stopTempoPreview();
    EXPECT_FALSE (processor.isTempoPreviewPlaying());
    // Long enough to pass the beats at 24000 and 48000, where a preview that was merely silenced
    // would click again.
    const auto out = renderSilence (processor, 48000, 480);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x)
                              { return x == 0.0f; }));
}

// Equal layouts are not enough: 5.1 to 5.1 is refused as well, and so is a disabled bus on either
// side.
TEST (ProcessorLayouts, AcceptsMatchingMonoOrStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };

    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    TonlarkAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorPreferences, SettersRoundAndClamp)
{
    TonlarkAudioProcessor p;

    struct PitchCase
    {
        float hz;
        int tenths;
    };
    // Pitch is kept in tenths of a hertz between 430 and 450: 442.25 is 4422.5 tenths and rounds
    // up to 4423. NaN ends at the lower limit; the row before it leaves 4500, so this is not just
    // the old value being kept.
    for (const auto& c : { PitchCase { 425.0f, 4300 }, { 440.04f, 4400 }, { 442.25f, 4423 }, { 460.0f, 4500 }, { std::nanf (""), 4300 } })
    {
        p.setReferencePitchHz (c.hz);
        EXPECT_EQ (p.getReferencePitchTenths(), c.tenths) << c.hz;
    }
    p.setReferencePitchHz (425.0f);
    EXPECT_FLOAT_EQ (p.getReferencePitchHz(), 430.0f);

    struct LockCase
    {
        bool enabled;
        float bpm;
        bool lock;
        int hundredths;
    };
    // The tempo is stored in hundredths, up to 400 BPM, whether or not the lock is asked for: 90
    // with the lock off still gives 9000. The lock holds only if something is left after rounding,
    // so 0.001 becomes 0 and turns it down, as zero and negative tempi do.
    for (const auto& c : { LockCase { true, 0.0f, false, 0 }, { true, 500.0f, true, 40000 }, { true, 120.006f, true, 12001 }, { false, 90.0f, false, 9000 }, { true, -3.0f, false, 0 }, { true, 0.001f, false, 0 } })
    {
        p.setTempoLockPreference (c.enabled, c.bpm);
        EXPECT_EQ (p.getTempoLockPreference(), c.lock) << c.bpm;
        EXPECT_EQ (p.getTempoLockedBpmHundredths(), c.hundredths) << c.bpm;
    }

    // The limits must hold both in the stored preference and in the engine that does the
    // filtering, so each is read from both places.
    p.setTempoAnalysisFilterPreference (true, 5.0f, true, 50000.0f);
    EXPECT_EQ (p.getTempoAnalysisLowCutHzPreference(), 20.0f);
    EXPECT_EQ (p.getTempoAnalysisHighCutHzPreference(), 20000.0f);
    EXPECT_EQ (p.getAnalysisEngine().getLowCutHz(), 20);
    EXPECT_EQ (p.getAnalysisEngine().getHighCutHz(), 20000);

    // The weight comes in as a fraction and is kept in thousandths, with a ceiling of 500: 0.8
    // becomes 500, not 800.
    p.setTempoSpectralLiftPreference (true, 7, 0.8f);
    EXPECT_EQ (p.getTempoSpectralLiftOctavePreference(), 2);
    EXPECT_EQ (p.getTempoSpectralLiftWeightPermille(), 500);
    EXPECT_EQ (p.getAnalysisEngine().getSpectralLiftWeightPermille(), 500);

    // The flag selects one of two separate scales. Setting one to its ceiling of 200 leaves the
    // other at 100, and the floor is 75.
    p.setEditorUiScalePreference (true, 300);
    EXPECT_EQ (p.getEditorUiScalePreference (true), 200);
    EXPECT_EQ (p.getEditorUiScalePreference (false), 100);
    p.setEditorUiScalePreference (false, 10);
    EXPECT_EQ (p.getEditorUiScalePreference (false), 75);

    struct IntCase
    {
        void (TonlarkAudioProcessor::*set) (int) noexcept;
        int (TonlarkAudioProcessor::*get)() const noexcept;
        int in, out;
    };
    // Out-of-range values must land on the nearest limit. The section rows would catch a bit mask
    // used instead: 16 masked with 15 gives 0 and -2 gives 14, where the limits give 15 and 0.
    const IntCase ints[] = {
        { &TonlarkAudioProcessor::setEditorDisplayModePreference, &TonlarkAudioProcessor::getEditorDisplayModePreference, 5, 2 },
        { &TonlarkAudioProcessor::setEditorDisplayModePreference, &TonlarkAudioProcessor::getEditorDisplayModePreference, -1, 0 },
        { &TonlarkAudioProcessor::setTunerDisplayModePreference, &TonlarkAudioProcessor::getTunerDisplayModePreference, 7, 1 },
        { &TonlarkAudioProcessor::setTunerDisplayModePreference, &TonlarkAudioProcessor::getTunerDisplayModePreference, -7, 0 },
        { &TonlarkAudioProcessor::setTempoTapSubdivisionPreference, &TonlarkAudioProcessor::getTempoTapSubdivisionPreference, 3, 2 },
        { &TonlarkAudioProcessor::setSectionExpansionPreference, &TonlarkAudioProcessor::getSectionExpansionPreference, 16, 15 },
        { &TonlarkAudioProcessor::setSectionExpansionPreference, &TonlarkAudioProcessor::getSectionExpansionPreference, -2, 0 },
    };
    for (const auto& c : ints)
    {
        (p.*c.set) (c.in);
        EXPECT_EQ ((p.*c.get)(), c.out) << c.in;
    }

    p.setTempoTapQuantizePreference (true, 9);
    EXPECT_EQ (p.getTempoTapQuantizeResolutionPreference(), 2);

    p.setTempoTapQwertyAssignment (84);
    EXPECT_EQ (p.getTempoTapAssignment().type, TempoTapAssignment::qwertyKey);
    EXPECT_EQ (p.getTempoTapAssignment().keyCode, 84);
    // Key code 0 counts as no key, so it removes the assignment made above instead of storing a
    // key with that code.
    p.setTempoTapQwertyAssignment (0);
    EXPECT_EQ (p.getTempoTapAssignment().type, TempoTapAssignment::none);
    EXPECT_EQ (p.getTempoTapAssignment().keyCode, 0);
}

// Nothing is prepared or processed here: the setters act on the engine directly. Tempo is read
// before its own switch is touched, to show that the other two leave it alone.
TEST (ProcessorPreferences, SectionSettersReachTheEngine)
{
    TonlarkAudioProcessor p;
    p.setTunerAnalysisEnabledPreference (false);
    p.setCorrelationMeterPreference (false);
    EXPECT_FALSE (p.getAnalysisEngine().isTunerEnabled());
    EXPECT_FALSE (p.getAnalysisEngine().isCorrelationEnabled());
    EXPECT_TRUE (p.getAnalysisEngine().isTempoEnabled());
    p.setTempoAnalysisEnabledPreference (false);
    EXPECT_FALSE (p.getAnalysisEngine().isTempoEnabled());
}

//==============================================================================
// Monitoring: whether the input is passed through. The analysis hears the
// input and the preview clicks sound either way.
TEST_F (ProcessorTest, WithoutMonitoringTheOutputCarriesOnlyTheClicks)
{
    // Switched off before preparation, so the gain starts at zero; a ramp from full gain would let
    // the tone into the first block.
    processor.setInputMonitoringEnabled (false);
    prepare (48000.0, 480);

    juce::AudioBuffer<float> buffer (2, 480);
    for (int block = 0; block < 50; ++block)
    {
        // The output replaced the tone with silence, so it is written again for each block;
        // otherwise the analysis would hear only the first.
        tonlark::test::fillSine (buffer, 440.0, 48000.0, 0.5f);
        process (buffer);
        ASSERT_EQ (buffer.getMagnitude (0, 480), 0.0f) << "block " << block << ": both channels silent";
    }

    tonlark::AnalysisState state;
    ASSERT_TRUE (processor.pullLatestAnalysisState (state));
    EXPECT_TRUE (state.inputLevel.hasSignal);
    // A sine of amplitude 0.5 has an RMS of 0.354, which is -9.03 dB.
    EXPECT_NEAR (state.inputLevel.rmsDb, -9.0f, 0.5f) << "the analysis hears the input";

    processor.startTempoPreview (120.0f);
    tonlark::test::fillSine (buffer, 440.0, 48000.0, 0.5f);
    process (buffer);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (buffer.getMagnitude (ch, 0, 480), 0.01f) << "the click sounds";
        // The click peaks below 0.115 and the tone at 0.5, so a limit of 0.12 separates them. Both
        // channels are checked because the click has to reach each.
        EXPECT_LT (buffer.getMagnitude (ch, 0, 480), 0.12f) << "the click alone, without the tone";
    }
}

TEST_F (ProcessorTest, MonitoringSwitchesWithAShortRamp)
{
    processor.setInputMonitoringEnabled (false);
    prepare (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    // Switched on after preparation, so the gain has to fade in: sample 32 is at one half, and
    // from sample 64 on the input passes unchanged.
    processor.setInputMonitoringEnabled (true);
    tonlark::test::fillConstant (buffer, 1.0f);
    process (buffer);

    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), i < 64 ? static_cast<float> (i) / 64.0f : 1.0f, 1.0e-6f) << "sample " << i;
}

TEST (ProcessorMonitoring, OnInAHostOffInTheStandaloneApplication)
{
    EXPECT_TRUE (TonlarkAudioProcessor().getInputMonitoringEnabled());

    // The type is a static setting that the next processor reads as it is constructed. It has to
    // be set before and put back straight afterwards, or processors created later would count as
    // standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TonlarkAudioProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_FALSE (standalone.getInputMonitoringEnabled());
}

// The standalone application's player never plays: there Analyze listens to
// the input as Live does (and says it waits for audio); in a host it waits
// for the transport.
TEST (ProcessorTempoWorkflow, AnalyzeListensWhereNoTransportCanPlay)
{
    // Takes the processor by reference so that the caller can go on asking the same one about its
    // workflow. No play head is set, so neither processor ever sees a playing transport.
    const auto statusAfterAnalyze = [] (TonlarkAudioProcessor& processor)
    {
        processor.prepareToPlay (48000.0, 512);
        processor.startAudioTempoDetect();
        renderSilence (processor, 4096, 512);
        tonlark::AnalysisState state;
        processor.pullLatestAnalysisState (state);
        return state.audioTempoDetect.status;
    };

    TonlarkAudioProcessor hosted;
    EXPECT_TRUE (hosted.canHostTransportPlay());
    EXPECT_EQ (statusAfterAnalyze (hosted), tonlark::AudioTempoDetectStatus::WaitingForPlayback);

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TonlarkAudioProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_FALSE (standalone.canHostTransportPlay());
    EXPECT_EQ (statusAfterAnalyze (standalone), tonlark::AudioTempoDetectStatus::WaitingForAudio);
    // Listening as Live does must not change the chosen workflow; only the status differs from
    // that in a host.
    EXPECT_EQ (standalone.getAudioTempoWorkflow(), TonlarkAudioProcessor::AudioTempoWorkflow::analyze) << "the window still shows Analyze lit";
}
