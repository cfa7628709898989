/*
 * Feeds synthetic blocks with known level and correlation to the input level analyzer, first
 * directly and then through the whole engine. The direct tests wrap channel vectors in a frame,
 * run the analyzer on it and read the inputLevel part of the state. A parameterised table covers
 * ordinary signals, while separate tests cover empty frames and non-finite samples. The engine
 * tests instead pass a JUCE buffer to analyzeBlock() and pull the snapshot straight afterwards, so
 * each result can be matched to its block by index.
 */
#include "analysis/core/AnalysisEngine.h"
#include "analysis/meters/InputLevelAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tonlark::AnalysisState;
using tonlark::AudioFrame;
using tonlark::InputLevelAnalyzer;
using tonlark::InputLevelResult;

constexpr int blockLength = 4800;
// With whole periods in a block, the mean square of a sine is half its squared amplitude, which
// the expected levels rely on. Changing either constant so that a period is cut short shifts them.
constexpr int samplesPerPeriod = 48; // 100 whole periods per block
constexpr double twoPi = 6.283185307179586;

using Channel = std::vector<float>;

Channel sine (float amplitude = 1.0f)
{
    Channel c (blockLength);

    for (int i = 0; i < blockLength; ++i)
        c[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (twoPi * i / samplesPerPeriod));

    return c;
}

// Takes its argument by value, so the caller's channel is left as it was and can be paired with
// the result.
Channel inverted (Channel c)
{
    for (auto& x : c)
        x = -x;

    return c;
}

// Each period is 24 samples of +1 followed by 24 of -1. Every sample has magnitude 1, so the level
// is 0 dB.
Channel square()
{
    Channel c (blockLength);

    for (int i = 0; i < blockLength; ++i)
        c[static_cast<size_t> (i)] = (i % samplesPerPeriod) < samplesPerPeriod / 2 ? 1.0f : -1.0f;

    return c;
}

Channel silent() { return Channel (blockLength, 0.0f); }

// Random signs: full-scale noise whose level is exactly 0 dB, so only the
// correlation is left to chance.
Channel noise (int64_t seed)
{
    // A fixed seed repeats the same signs on every run, so the correlation between two seeds does
    // not vary from run to run.
    juce::Random random (seed);
    Channel c (blockLength);

    for (auto& x : c)
        x = random.nextBool() ? 1.0f : -1.0f;

    return c;
}

// The frame is given each channel's data pointer and length, so the vectors must stay alive while
// samples are read through it. Channels written inline in a call to analyze() last until that call
// returns.
AudioFrame frameOf (const std::vector<Channel>& channels, uint64_t blockIndex = 7)
{
    AudioFrame frame;
    frame.sampleRate = 48000.0;
    frame.blockIndex = blockIndex;
    frame.numChannels = static_cast<int32_t> (channels.size());
    // front() may not be called on an empty list, so a frame without channels gets zero samples
    // explicitly. Otherwise the first channel sets the length for the frame.
    frame.numSamples = channels.empty() ? 0 : static_cast<int32_t> (channels.front().size());

    for (size_t ch = 0; ch < channels.size(); ++ch)
        frame.channels[ch] = { channels[ch].data(), static_cast<int32_t> (channels[ch].size()) };

    return frame;
}

// Every call builds a new analyzer and state, so no table case can depend on the one before it.
InputLevelResult analyze (const std::vector<Channel>& channels, bool correlationEnabled = true)
{
    InputLevelAnalyzer analyzer;
    analyzer.prepare (48000.0, blockLength, static_cast<int> (channels.size()));
    analyzer.setCorrelationEnabled (correlationEnabled);
    AnalysisState state;
    analyzer.analyze (frameOf (channels), state);
    return state.inputLevel;
}

//==============================================================================
struct LevelCase
{
    // Becomes the test's suffix through the name generator below, so it must be unique and hold
    // only letters, digits or underscores.
    std::string name;
    // A function rather than the samples themselves: the signals are built when the case runs, not
    // when the table is registered.
    std::function<std::vector<Channel>()> channels;
    bool correlationEnabled;
    float rmsDb;
    bool correlationValid;
    // Checked even when correlationValid is false. The analyzer must then report 1, and those
    // cases use a tolerance of 0 to demand it exactly.
    float correlation;
    float correlationTolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LevelCase.
void PrintTo (const LevelCase& c, std::ostream* os) { *os << c.name; }

class InputLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (InputLevel, MeasuresLevelAndCorrelation)
{
    const auto& c = GetParam();
    const auto r = analyze (c.channels(), c.correlationEnabled);

    EXPECT_TRUE (r.hasSignal);
    // 7 is the default block index of frameOf(), which shows that the index is passed on from the
    // frame.
    EXPECT_EQ (r.blockIndex, 7u);
    EXPECT_NEAR (r.rmsDb, c.rmsDb, 0.01f);
    EXPECT_EQ (r.correlationValid, c.correlationValid);
    EXPECT_NEAR (r.correlation, c.correlation, c.correlationTolerance);
}

// A full-scale sine has a mean square of 0.5, and 10 * log10 (0.5) is -3.0103.
constexpr float sineDb = -3.0103f;
constexpr float exact = 1.0e-5f;

INSTANTIATE_TEST_SUITE_P (
    Blocks, InputLevel,
    ::testing::Values (
        LevelCase { "IdenticalChannels", []
                    { return std::vector<Channel> { sine(), sine() }; },
                    true, sineDb, true, 1.0f, exact },
        LevelCase { "InvertedChannels", []
                    { return std::vector<Channel> { sine(), inverted (sine()) }; },
                    true, sineDb, true, -1.0f, exact },
        LevelCase { "IndependentNoises", []
                    { return std::vector<Channel> { noise (1), noise (2) }; },
                    true, 0.0f, true, 0.0f, 0.05f },
        LevelCase { "CorrelationIgnoresGain", []
                    { return std::vector<Channel> { sine (0.01f), sine (0.5f) }; },
                    true,
                    static_cast<float> (20.0 * std::log10 (std::sqrt ((0.01 * 0.01 + 0.5 * 0.5) / 4.0))), true, 1.0f, exact },
        LevelCase { "OneSilentChannel", []
                    { return std::vector<Channel> { sine(), silent() }; },
                    true, sineDb - 3.0103f, false, 1.0f, 0.0f },
        LevelCase { "Mono", []
                    { return std::vector<Channel> { sine() }; },
                    true, sineDb, false, 1.0f, 0.0f },
        LevelCase { "CorrelationDisabled", []
                    { return std::vector<Channel> { sine(), inverted (sine()) }; },
                    false, sineDb, false, 1.0f, 0.0f },
        LevelCase { "FullScaleSquare", []
                    { return std::vector<Channel> { square(), square() }; },
                    true, 0.0f, true, 1.0f, exact },
        LevelCase { "Zeros", []
                    { return std::vector<Channel> { silent(), silent() }; },
                    true, -100.0f, false, 1.0f, 0.0f },
        LevelCase { "LevelCoversEveryChannel",
                    []
                    { return std::vector<Channel> { square(), square(), silent(), silent() }; },
                    true, -3.0103f, true, 1.0f, exact }),
    [] (const auto& info)
    { return info.param.name; });

// Covers both kinds of empty frame: no channels, and two channels without samples. hasSignal
// starts as true so that a result left untouched would fail.
TEST (InputLevelAnalyzer, EmptyFrameHasNoSignal)
{
    InputLevelAnalyzer analyzer;
    AnalysisState state;
    state.inputLevel.hasSignal = true;

    analyzer.analyze (frameOf ({}, 3), state);
    EXPECT_FALSE (state.inputLevel.hasSignal);
    EXPECT_EQ (state.inputLevel.rmsDb, -100.0f);
    EXPECT_EQ (state.inputLevel.blockIndex, 3u);

    Channel empty;
    auto frame = frameOf ({ empty, empty }, 4);
    analyzer.analyze (frame, state);
    EXPECT_FALSE (state.inputLevel.hasSignal);
    EXPECT_EQ (state.inputLevel.blockIndex, 4u);
}

TEST (InputLevelAnalyzer, NonFiniteSamplesCountAsSilence)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // A square wave with every fourth sample broken: three quarters of the
    // energy remains, and the correlation of the intact samples is kept.
    auto left = square();
    auto right = square();

    // Breaks samples 0, 4, 8 and so on in both channels at once, leaving 3600 of 4800. The mean
    // square becomes 0.75, or -1.25 dB. The left channel alternates NaN and +infinity, the right
    // holds -infinity.
    for (size_t i = 0; i < left.size(); i += 4)
    {
        left[i] = (i / 4) % 2 == 0 ? nan : inf;
        right[i] = -inf;
    }

    InputLevelAnalyzer analyzer;
    AnalysisState state;
    analyzer.analyze (frameOf ({ left, right }), state);

    EXPECT_TRUE (state.inputLevel.hasSignal);
    EXPECT_NEAR (state.inputLevel.rmsDb, 10.0f * std::log10 (0.75f), 0.01f);
    EXPECT_TRUE (state.inputLevel.correlationValid);
    EXPECT_NEAR (state.inputLevel.correlation, 1.0f, exact);

    // A block of nothing but broken samples reads as silence.
    const Channel allNan (blockLength, nan);
    analyzer.analyze (frameOf ({ allNan, allNan }), state);
    EXPECT_EQ (state.inputLevel.rmsDb, -100.0f);
    EXPECT_FALSE (state.inputLevel.correlationValid);

    // Nothing carries over into the next clean block.
    const auto sineBlock = sine();
    const auto inverse = inverted (sineBlock);
    // Reuses the analyzer that has just seen the broken blocks; a new one could not show whether
    // anything lingered.
    analyzer.analyze (frameOf ({ sineBlock, inverse }), state);
    EXPECT_NEAR (state.inputLevel.rmsDb, sineDb, 0.01f);
    EXPECT_NEAR (state.inputLevel.correlation, -1.0f, exact);
}

//==============================================================================
// Through the engine: every snapshot carries the level of its own block.

class EngineInputLevel : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture, and so a new engine, for each test. That is why block
    // indices start at 0 in each.
    void SetUp() override { engine->prepare (48000.0, blockLength, 2); }

    // Both channels must hold at least blockLength samples, since that many are copied. A failed
    // pull is recorded, but the default state is still returned, because ASSERT cannot be used in
    // a function that returns a value.
    AnalysisState analyzeAndPull (const Channel& left, const Channel& right)
    {
        juce::AudioBuffer<float> buffer (2, blockLength);
        buffer.copyFrom (0, 0, left.data(), blockLength);
        buffer.copyFrom (1, 0, right.data(), blockLength);
        engine->analyzeBlock (buffer, midi, 2, nullptr);

        AnalysisState out;
        EXPECT_TRUE (engine->pullLatestState (out));
        return out;
    }

    std::unique_ptr<tonlark::AnalysisEngine> engine = std::make_unique<tonlark::AnalysisEngine>();
    juce::MidiBuffer midi;
};

TEST_F (EngineInputLevel, SnapshotCarriesTheBlocksLevel)
{
    const auto first = analyzeAndPull (sine(), inverted (sine()));
    EXPECT_TRUE (first.inputLevel.hasSignal);
    EXPECT_NEAR (first.inputLevel.rmsDb, sineDb, 0.01f);
    EXPECT_TRUE (first.inputLevel.correlationValid);
    EXPECT_NEAR (first.inputLevel.correlation, -1.0f, exact);
    EXPECT_EQ (first.inputLevel.blockIndex, 0u);

    // Silence after a sine shows that the second snapshot holds its own block's values and not the
    // previous ones.
    const auto second = analyzeAndPull (silent(), silent());
    EXPECT_EQ (second.inputLevel.rmsDb, -100.0f);
    EXPECT_FALSE (second.inputLevel.correlationValid);
    EXPECT_EQ (second.inputLevel.blockIndex, 1u);
}

TEST_F (EngineInputLevel, DisabledCorrelationStillMeasuresLevel)
{
    // The level must survive with the third flag off. The inverted square would correlate at -1,
    // so reading exactly 1 shows that no measured value got through.
    engine->setAnalysisSectionEnabled (true, true, false);
    const auto state = analyzeAndPull (square(), inverted (square()));

    EXPECT_NEAR (state.inputLevel.rmsDb, 0.0f, 0.01f);
    EXPECT_FALSE (state.inputLevel.correlationValid);
    EXPECT_EQ (state.inputLevel.correlation, 1.0f);
}

TEST_F (EngineInputLevel, BrokenBlockLeavesLaterBlocksClean)
{
    const Channel broken (blockLength, std::numeric_limits<float>::quiet_NaN());
    const auto bad = analyzeAndPull (broken, broken);
    // Only finiteness matters here; the exact values for broken input are checked on the analyzer
    // directly.
    EXPECT_TRUE (std::isfinite (bad.inputLevel.rmsDb));
    EXPECT_TRUE (std::isfinite (bad.inputLevel.correlation));

    const auto good = analyzeAndPull (sine(), sine());
    EXPECT_NEAR (good.inputLevel.rmsDb, sineDb, 0.01f);
    EXPECT_NEAR (good.inputLevel.correlation, 1.0f, exact);
}

} // namespace
