// The audio tempo workflow the user chose (Analyze, Live or none) survives a
// restart of the audio device: the detector starts over from a clean state
// and finds the tempo again.
#include "plugin/PluginProcessor.h"
#include "FakePlayHead.h"
#include "RhythmSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Status = tonlark::AudioTempoDetectStatus;
using Workflow = TonlarkAudioProcessor::AudioTempoWorkflow;

// The last state pulled during a run decides status and bpm, since each new one overwrites them;
// secondsToTempo is written once and then kept.
struct RunResult
{
    // Idle and 0 BPM are also what a run reports when no state could be pulled at all.
    Status status = Status::Idle;
    float bpm = 0.0f;
    // Stays negative when the tempo was never found, so callers have to check the sign before
    // comparing times.
    double secondsToTempo = -1.0; // when the card first read Tracking near 120
};

// Plays `seconds` of a 120 BPM click track through the processor, as the
// device would, and follows the snapshots.
RunResult playClicks (TonlarkAudioProcessor& processor, double sampleRate, int blockSize, int channels, double seconds)
{
    const auto clicks = tonlark::testsignals::makeClickTrack (sampleRate, 120.0, seconds);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    RunResult result;
    tonlark::AnalysisState state;
    const auto total = static_cast<int> (clicks.samples.size());

    // Only whole blocks are played and a shorter remainder is dropped: 529200 samples in blocks of
    // 512 make 1033 blocks and leave 304 samples unplayed.
    for (int start = 0; start + blockSize <= total; start += blockSize)
    {
        // Every channel is refilled for each block because processBlock works in place and may
        // have left its output in the buffer.
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, clicks.samples.data() + start, blockSize);

        processor.processBlock (buffer, midi);

        // A block without a new state leaves the result of the earlier blocks standing.
        if (processor.pullLatestAnalysisState (state))
        {
            const auto& audio = state.audioTempoDetect;
            result.status = audio.status;
            // Without a tempo the reading becomes 0, which can't pass the check near 120 below.
            result.bpm = audio.result.hasTempo ? audio.result.bpm : 0.0f;

            // Tracking alone is not enough: the reading must also lie between 117.5 and 122.5 BPM,
            // and only the first such block counts.
            if (result.secondsToTempo < 0.0 && audio.status == Status::Tracking && std::abs (result.bpm - 120.0f) < 2.5f)
                result.secondsToTempo = (start + blockSize) / sampleRate;
        }
    }

    return result;
}

struct RestartCase
{
    const char* what;
    double sampleRate;
    int blockSize;
    bool mono;
    bool releaseFirst;
};

// The run before the restart uses 48 kHz, blocks of 512 and stereo; each case repeats that or
// departs from it in one respect.
const RestartCase restartCases[] {
    { "the same settings again", 48000.0, 512, false, false },
    { "another block size", 48000.0, 128, false, false },
    { "another sample rate", 44100.0, 512, false, false },
    { "fewer channels", 48000.0, 512, true, false },
    { "released, then prepared", 48000.0, 512, false, true },
};

// Returns void because ASSERT_TRUE requires it; a failed assertion leaves this function only, and
// the calling test carries on.
void restart (TonlarkAudioProcessor& processor, const RestartCase& c)
{
    if (c.releaseFirst)
        processor.releaseResources();

    // The layout goes in before prepareToPlay, so the processor is prepared for the channel count
    // that playClicks then uses.
    const auto layout = c.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    TonlarkAudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    ASSERT_TRUE (processor.setBusesLayout (buses));
    processor.prepareToPlay (c.sampleRate, c.blockSize);
}
} // namespace

TEST (ProcessorWorkflow, LiveFindsTheTempoAgainAfterEveryRestart)
{
    for (const auto& c : restartCases)
    {
        // A new processor for each case keeps one restart from influencing the next.
        TonlarkAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.startLiveAudioTempoDetect();

        const auto before = playClicks (processor, 48000.0, 512, 2, 12.0);
        // Fatal, because the time of this first run is the yardstick for the run after the
        // restart.
        ASSERT_EQ (before.status, Status::Tracking) << c.what;
        ASSERT_NEAR (before.bpm, 120.0f, 2.5f) << c.what;

        restart (processor, c);
        EXPECT_EQ (processor.getAudioTempoWorkflow(), Workflow::live) << c.what;

        const auto after = playClicks (processor, c.sampleRate, c.blockSize, c.mono ? 1 : 2, 12.0);
        EXPECT_EQ (after.status, Status::Tracking) << c.what;
        EXPECT_NEAR (after.bpm, 120.0f, 2.5f) << c.what;
        // Needed beside the upper limit below, which the -1 of a tempo never found would pass.
        EXPECT_GT (after.secondsToTempo, 0.0) << c.what;
        // If the first run took 4 s, the second may take up to 5 s, each counted from its own
        // start.
        EXPECT_LE (after.secondsToTempo, before.secondsToTempo + 1.0) << c.what << ": no slower than the first time";
        std::cout << "[          ] " << c.what << ": tempo back after " << after.secondsToTempo << " s (first time "
                  << before.secondsToTempo << " s)\n";
    }
}

TEST (ProcessorWorkflow, AnalyzeWaitsForThePlayingHostAgainAfterARestart)
{
    juce::AudioPlayHead::PositionInfo playingAt120;
    playingAt120.setIsPlaying (true);
    playingAt120.setBpm (120.0);
    // Declared before the processor, which is given its address, so it is destroyed after it.
    tonlark::test::FakePlayHead host;
    host.position = playingAt120;
    TonlarkAudioProcessor processor;
    processor.setPlayHead (&host);
    processor.prepareToPlay (48000.0, 512);
    processor.startAudioTempoDetect();

    ASSERT_EQ (playClicks (processor, 48000.0, 512, 2, 12.0).status, Status::Tracking);

    // Prepared again without a release and without a second startAudioTempoDetect, so the choice
    // has to carry over by itself.
    processor.prepareToPlay (44100.0, 256);
    const auto after = playClicks (processor, 44100.0, 256, 2, 12.0);
    EXPECT_EQ (after.status, Status::Tracking);
    EXPECT_NEAR (after.bpm, 120.0f, 2.5f);
}

TEST (ProcessorWorkflow, AWorkflowSwitchedOffStaysOff)
{
    TonlarkAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.startLiveAudioTempoDetect();
    processor.stopAudioTempoDetect();
    EXPECT_EQ (processor.getAudioTempoWorkflow(), Workflow::none);

    // A full release and prepare is the point where a remembered workflow would start again.
    processor.releaseResources();
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (playClicks (processor, 48000.0, 512, 2, 8.0).status, Status::Idle);
}

TEST (ProcessorWorkflow, LiveChosenBeforeTheDeviceStartsListensOnceItDoes)
{
    TonlarkAudioProcessor processor;
    // The choice is made before any sample rate or block size is known, and prepareToPlay has to
    // pick it up.
    processor.startLiveAudioTempoDetect();
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (playClicks (processor, 48000.0, 512, 2, 12.0).status, Status::Tracking);
}
