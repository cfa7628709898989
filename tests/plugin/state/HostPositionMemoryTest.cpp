// Hosts that send the transport only when it changes: the processor keeps the
// last position and moves it on block by block, so the analysis (and the host
// card) reads the transport in every block.
#include "plugin/state/HostPositionMemory.h"
#include "plugin/PluginProcessor.h"
#include "FakePlayHead.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;

// At 120 BPM two beats pass each second, hence the factor 2 for the beat position. The bar start
// and the bar count are zero whatever the time, so only a start at zero seconds gives a position
// whose bars fit its beats.
PositionInfo playingAt120In34 (double seconds, double sampleRate)
{
    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (120.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    info.setTimeInSeconds (seconds);
    info.setTimeInSamples (static_cast<juce::int64> (seconds * sampleRate));
    info.setPpqPosition (seconds * 2.0);
    info.setPpqPositionOfLastBarStart (0.0);
    info.setBarCount (0);
    return info;
}

// Runs blocks of silence through the processor; before each block the host
// may change what its play head says. Returns the last snapshot's transport.
tonlark::HostTransportResult run (TonlarkAudioProcessor& processor, tonlark::test::FakePlayHead& host, int blocks, int blockSize,
                                  std::function<void (int block)> beforeBlock = nullptr)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    tonlark::AnalysisState state;

    for (int b = 0; b < blocks; ++b)
    {
        // The host changes its play head before the block, so the block already sees the new
        // position.
        if (beforeBlock != nullptr)
            beforeBlock (b);

        processor.processBlock (buffer, midi);
    }

    // Empties the queue, so state ends up with the newest snapshot. If there was none, it keeps
    // its default values.
    while (processor.pullLatestAnalysisState (state))
    {
    }

    return state.hostTransport;
}
} // namespace

// Each case runs 100 blocks of 10 ms and checks the last, which starts 0.99 s after the first.
// From 2.0 s that gives 2.99 s, and 0.99 of thirty frames is frame 29. In the jump case the last
// new position comes at block 80 with 18.0 s, and 19 blocks later it is 18.19 s, which is frame 5.
TEST (HostPositionMemory, TheTransportReadsInEveryBlock)
{
    // A compile-time constant, so the host functions in the table can use it without capturing it.
    constexpr double rate = 48000.0;
    constexpr int block = 480; // a hundredth of a second

    struct Case
    {
        const char* what;
        std::function<void (tonlark::test::FakePlayHead&, int block)> host; // before each of 100 blocks
        bool prepareAgainAfter50 = false;
        bool hasPosition, playing;
        int seconds, frames; // SMPTE at the start of the last block
        double bpm;
    };

    // clang-format off
    const Case cases[] {
        { "a position in every block",
          [] (auto& h, int b) { h.position = playingAt120In34 (2.0 + b * 0.01, rate); },
          false, true, true, 2, 29, 120.0 },
        { "one position, then none: it plays on",
          [] (auto& h, int b) { if (b == 0) h.position = playingAt120In34 (2.0, rate); else h.position = {}; },
          false, true, true, 2, 29, 120.0 },
        { "a jump now and then: each new position wins",
          [] (auto& h, int b) { if (b % 40 == 0) h.position = playingAt120In34 (10.0 + b * 0.1, rate); else h.position = {}; },
          false, true, true, 18, 5, 120.0 },
        { "stopped: the remembered time stands still",
          [] (auto& h, int b) { if (b == 0) { auto p = playingAt120In34 (2.0, rate); p.setIsPlaying (false); h.position = p; } else h.position = {}; },
          false, true, false, 2, 0, 120.0 },
        { "never a position: unavailable",
          [] (auto& h, int) { h.position = {}; },
          false, false, false, 0, 0, 0.0 },
        { "a new preparation forgets the old session's position",
          [] (auto& h, int b) { if (b == 0) h.position = playingAt120In34 (2.0, rate); else h.position = {}; },
          true, false, false, 0, 0, 0.0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        TonlarkAudioProcessor processor;
        tonlark::test::FakePlayHead host;
        processor.setPlayHead (&host);
        processor.prepareToPlay (rate, block);

        const auto result = run (processor, host, 100, block,
                                 [&] (int b)
                                 {
                                     c.host (host, b);

                                     // Runs after the host's step and before block 50 is
                                     // processed. The host has sent nothing since block 0, so
                                     // nothing replaces the position that the new preparation
                                     // drops.
                                     if (c.prepareAgainAfter50 && b == 50)
                                         processor.prepareToPlay (rate, block);
                                 });

        EXPECT_EQ (result.hasPosition, c.hasPosition) << c.what;
        EXPECT_EQ (result.isPlaying, c.playing) << c.what;

        // Without a position the remaining fields have no meaning, so they are not compared.
        if (c.hasPosition)
        {
            EXPECT_EQ (result.smpteSeconds, c.seconds) << c.what;
            EXPECT_EQ (result.smpteFrames, c.frames) << c.what;
            EXPECT_DOUBLE_EQ (result.bpm, c.bpm) << c.what;
            EXPECT_EQ (result.timeSigNumerator, 3) << c.what;
        }
    }
}

// A play head that has no position for now is bridged from memory, but no play head at all is not,
// even when a position was remembered just before.
TEST (HostPositionMemory, AHostThatTakesItsPlayHeadAwayIsUnavailable)
{
    TonlarkAudioProcessor processor;
    tonlark::test::FakePlayHead host;
    host.position = playingAt120In34 (1.0, 44100.0);
    processor.setPlayHead (&host);
    processor.prepareToPlay (44100.0, 64);
    // Shows that a position was there to remember, without which the check below would prove
    // little.
    ASSERT_TRUE (run (processor, host, 1, 64).isPlaying);

    processor.setPlayHead (nullptr);
    EXPECT_FALSE (run (processor, host, 3, 64).hasPosition);
}

// Calls advance() directly, without a processor. For example, 78000 samples are 3.25 beats, which
// is past the first bar of three, so the bar starts at 3 and one bar is complete. 220000 samples
// are a little over 9 beats, three full bars.
TEST (HostPositionMemory, BeatsAndBarsMoveOnWithTheTime)
{
    struct Case
    {
        const char* what;
        juce::int64 samples;
        double ppq, barStart;
        juce::int64 bars;
    };

    // At 120 BPM a beat is 24000 samples at 48 kHz; a 3/4 bar is three beats.
    // clang-format off
    const Case cases[] {
        { "half a beat",                12000,  0.5, 0.0, 0 },
        { "into the second bar",        78000,  3.25, 3.0, 1 },
        { "three bars and a bit",       220000, 9.0 + 1.0 / 6.0, 9.0, 3 },
        { "nothing processed",          0,      0.0, 0.0, 0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        auto info = playingAt120In34 (0.0, 48000.0);
        // Changes info in place, so each case starts from a fresh position at zero.
        HostPositionMemory::advance (info, c.samples, 48000.0);
        EXPECT_NEAR (*info.getPpqPosition(), c.ppq, 1.0e-9) << c.what;
        // Bar starts fall on whole beats here and compare exactly, while the beat position can be
        // a fraction such as a sixth and needs a tolerance.
        EXPECT_DOUBLE_EQ (*info.getPpqPositionOfLastBarStart(), c.barStart) << c.what;
        EXPECT_EQ (*info.getBarCount(), c.bars) << c.what;
        EXPECT_EQ (*info.getTimeInSamples(), c.samples) << c.what;
        EXPECT_NEAR (*info.getTimeInSeconds(), static_cast<double> (c.samples) / 48000.0, 1.0e-12) << c.what;
    }

    auto odd = playingAt120In34 (1.0, 48000.0);
    // A rate of zero cannot turn samples into time. The sample count needs no rate: one second at
    // 48 kHz plus 480 samples gives 48480.
    HostPositionMemory::advance (odd, 480, 0.0);
    EXPECT_EQ (*odd.getTimeInSamples(), 48480) << "without a sample rate the samples still count";
    EXPECT_DOUBLE_EQ (*odd.getTimeInSeconds(), 1.0) << "but the seconds cannot";
}
