/*
 * Hands made-up play head positions to HostTransport::read and checks what it makes of them: time
 * code, play state, tempo, metre and block index. The time code cases are a table of SmpteCase
 * rows run by one parameterised test, which sets just the values a row holds, reads once and
 * compares every digit. The drop-frame rows at the end of the day are computed from the rate
 * instead of typed in. The remaining tests look at absent data, at tempo and metre given
 * separately, and at the last result that a reader keeps until its reset.
 */
#include "FakePlayHead.h"
#include "analysis/transport/HostTransport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;
using FrameRate = juce::AudioPlayHead::FrameRate;
using tonlark::HostTransport;
using tonlark::HostTransportResult;
using tonlark::test::FakePlayHead;

constexpr double sampleRate = 48000.0;

// Each call makes its own reader, so no case sees the result of an earlier one.
// StandalonePlayerPosition relies on the default block index of 5.
HostTransportResult readPosition (const PositionInfo& info, uint64_t blockIndex = 5)
{
    FakePlayHead playHead;
    playHead.position = info;
    HostTransport transport;
    return transport.read (&playHead, sampleRate, blockIndex);
}

//==============================================================================
struct SmpteCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    // An empty optional means the setter is not called at all, which is different from a host that
    // reports zero.
    std::optional<double> seconds;
    std::optional<int64_t> samples;
    std::optional<FrameRate> frameRate;
    std::optional<double> editOrigin;
    bool hasSmpte;
    bool negative;
    int hours, minutes, secs, frames;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SmpteCase; a failing case then prints its name instead of its raw bytes.
void PrintTo (const SmpteCase& c, std::ostream* os) { *os << c.name; }

class SmpteTimeCode : public ::testing::TestWithParam<SmpteCase>
{
};

TEST_P (SmpteTimeCode, FromPosition)
{
    const auto& c = GetParam();
    PositionInfo info;

    if (c.seconds)
        info.setTimeInSeconds (*c.seconds);

    if (c.samples)
        info.setTimeInSamples (*c.samples);

    if (c.frameRate)
        info.setFrameRate (*c.frameRate);

    if (c.editOrigin)
        info.setEditOriginTime (*c.editOrigin);

    const auto r = readPosition (info);

    EXPECT_TRUE (r.hasPosition);
    // The digits are compared even in rows without a time code, where they must all be zero. The
    // sign is kept apart from them: -2.5 s is negative with 2 s and 15 frames.
    ASSERT_EQ (r.hasSmpte, c.hasSmpte);
    EXPECT_EQ (r.smpteNegative, c.negative);
    EXPECT_EQ (r.smpteHours, c.hours);
    EXPECT_EQ (r.smpteMinutes, c.minutes);
    EXPECT_EQ (r.smpteSeconds, c.secs);
    EXPECT_EQ (r.smpteFrames, c.frames);
}

const auto dropFrame2997 = FrameRate (juce::AudioPlayHead::fps2997drop);
const auto fps25 = FrameRate (juce::AudioPlayHead::fps25);
const auto nothing = std::nullopt;

// A drop-frame day: 144 ten-minute blocks of (600 b - 9 d) frames, with
// d = round (b / 15) frame numbers dropped per minute.
double dropFrameDayFrames (int base)
{
    // Gives 2 for a base of 24 or 30, 3 for 48 and 50, and 4 for 60.
    const auto dropped = static_cast<int> (std::lround (base / 15.0));
    // Nine minutes of every ten drop numbers, the tenth does not. For base 30 that is 144 * (18000
    // - 18) = 2589408 frames.
    return 144.0 * (600.0 * base - 9.0 * dropped);
}

// Aims at the middle of the day's last frame, half a frame from either edge, so rounding in the
// division cannot move the reading to a neighbour. For base 30 it must read 23:59:59:29.
SmpteCase justBeforeDropFrameWrap (int base, bool pullDown)
{
    const auto rate = FrameRate().withBaseRate (base).withDrop().withPullDown (pullDown);
    const auto seconds = (dropFrameDayFrames (base) - 0.5) / rate.getEffectiveRate();
    return { "DropFrame" + std::to_string (base) + (pullDown ? "PullDown" : "") + "LastFrameOfTheDay",
             seconds, nothing, rate, nothing, true, false, 23, 59, 59, base - 1 };
}

// Half a frame past the end of the day is the middle of frame 0, so all the digits return to zero.
SmpteCase atDropFrameWrap (int base, bool pullDown)
{
    const auto rate = FrameRate().withBaseRate (base).withDrop().withPullDown (pullDown);
    const auto seconds = (dropFrameDayFrames (base) + 0.5) / rate.getEffectiveRate();
    return { "DropFrame" + std::to_string (base) + (pullDown ? "PullDown" : "") + "WrapsAfterADay",
             seconds, nothing, rate, nothing, true, false, 0, 0, 0, 0 };
}

// The drop-frame rows show the skipped numbers. At 29.97 fps, 60.0 s is frame 1798, still 59:28;
// 60.1 s is frame 1801, which reads as 1:00:03 because 00 and 01 are skipped; 600.05 s is frame
// 17983, one past a full ten-minute block of 17982, so 10:00:01. Without a rate, 30 fps is
// assumed: 98400 samples at 48 kHz are 2.05 s, or 2 s and 1 frame. Only drop-frame time wraps
// after a day; 90000 s reads as 25 hours.
INSTANTIATE_TEST_SUITE_P (
    Positions, SmpteTimeCode,
    ::testing::Values (
        SmpteCase { "DropFrame2997BeforeTheMinute", 60.0, nothing, dropFrame2997, nothing, true, false, 0, 0, 59, 28 },
        SmpteCase { "DropFrame2997SkipsFramesAtTheMinute", 60.1, nothing, dropFrame2997, nothing, true, false, 0, 1, 0, 3 },
        SmpteCase { "DropFrame2997KeepsTheTenthMinute", 600.05, nothing, dropFrame2997, nothing, true, false, 0, 10, 0, 1 },
        SmpteCase { "Fps25", 3661.04, nothing, fps25, nothing, true, false, 1, 1, 1, 1 },
        SmpteCase { "DefaultsToThirtyFrames", 1.5, nothing, nothing, nothing, true, false, 0, 0, 1, 15 },
        SmpteCase { "SamplesWhenNoSeconds", nothing, int64_t { 96000 + 2400 }, nothing, nothing, true, false, 0, 0, 2, 1 },
        SmpteCase { "SecondsBeforeSamples", 1.0, int64_t { 96000 }, nothing, nothing, true, false, 0, 0, 1, 0 },
        SmpteCase { "NoTimeNoTimeCode", nothing, nothing, fps25, nothing, false, false, 0, 0, 0, 0 },
        SmpteCase { "EditOriginIsAdded", 0.0, nothing, nothing, 3600.0, true, false, 1, 0, 0, 0 },
        SmpteCase { "NegativeTime", -2.5, nothing, nothing, nothing, true, true, 0, 0, 2, 15 },
        SmpteCase { "NonDropHoursKeepCounting", 90000.0, nothing, nothing, nothing, true, false, 25, 0, 0, 0 },
        SmpteCase { "ZeroBaseRateNoTimeCode", 10.0, nothing, FrameRate(), nothing, false, false, 0, 0, 0, 0 },
        SmpteCase { "NonFiniteTimeNoTimeCode", std::numeric_limits<double>::quiet_NaN(), nothing, nothing, nothing,
                    false, false, 0, 0, 0, 0 },
        justBeforeDropFrameWrap (24, false), atDropFrameWrap (24, false),
        justBeforeDropFrameWrap (48, false), atDropFrameWrap (48, false),
        justBeforeDropFrameWrap (50, false), atDropFrameWrap (50, false),
        justBeforeDropFrameWrap (60, false), atDropFrameWrap (60, false),
        justBeforeDropFrameWrap (30, true), atDropFrameWrap (30, true)),
    [] (const auto& info)
    { return info.param.name; });

//==============================================================================
TEST (HostTransport, NoPlayHeadOrNoPosition)
{
    // One reader serves both reads, so the last check also shows that a read without a position
    // replaces the stored result.
    HostTransport transport;
    const auto withoutPlayHead = transport.read (nullptr, sampleRate, 11);
    EXPECT_FALSE (withoutPlayHead.hasPosition);
    EXPECT_FALSE (withoutPlayHead.isPlaying);
    EXPECT_FALSE (withoutPlayHead.hasSmpte);
    EXPECT_FALSE (withoutPlayHead.hasBpm);
    EXPECT_FALSE (withoutPlayHead.hasTimeSignature);
    EXPECT_EQ (withoutPlayHead.blockIndex, 11u);

    FakePlayHead silentHost;
    const auto withoutPosition = transport.read (&silentHost, sampleRate, 12);
    EXPECT_FALSE (withoutPosition.hasPosition);
    EXPECT_FALSE (withoutPosition.hasSmpte);
    EXPECT_EQ (withoutPosition.blockIndex, 12u);
    EXPECT_EQ (transport.getLastResult().blockIndex, 12u);
}

TEST (HostTransport, StandalonePlayerPosition)
{
    // Elapsed time only, in samples and seconds.
    PositionInfo info;
    // 75 s is given both ways; at the default 30 fps it must read as 1 min 15 s, frame 0.
    info.setTimeInSamples (int64_t { 48000 * 75 });
    info.setTimeInSeconds (75.0);
    info.setHostTimeNs (uint64_t { 123456789 });

    const auto r = readPosition (info);
    EXPECT_TRUE (r.hasPosition);
    EXPECT_FALSE (r.isPlaying);
    EXPECT_FALSE (r.isRecording);
    EXPECT_TRUE (r.hasSmpte);
    EXPECT_FALSE (r.smpteNegative);
    EXPECT_EQ (r.smpteMinutes, 1);
    EXPECT_EQ (r.smpteSeconds, 15);
    EXPECT_EQ (r.smpteFrames, 0);
    EXPECT_FALSE (r.hasBpm);
    EXPECT_FALSE (r.hasTimeSignature);
    EXPECT_EQ (r.blockIndex, 5u);
}

TEST (HostTransport, PlayingHostWithTempoAndSignature)
{
    PositionInfo info;
    info.setIsPlaying (true);
    info.setIsRecording (true);
    info.setBpm (128.5);
    juce::AudioPlayHead::TimeSignature signature;
    signature.numerator = 7;
    signature.denominator = 8;
    info.setTimeSignature (signature);

    const auto r = readPosition (info);
    EXPECT_TRUE (r.isPlaying);
    EXPECT_TRUE (r.isRecording);
    EXPECT_TRUE (r.hasBpm);
    EXPECT_DOUBLE_EQ (r.bpm, 128.5);
    EXPECT_TRUE (r.hasTimeSignature);
    EXPECT_EQ (r.timeSigNumerator, 7);
    EXPECT_EQ (r.timeSigDenominator, 8);
    // Playing with a tempo is not enough for a time code, since neither seconds nor samples were
    // set.
    EXPECT_FALSE (r.hasSmpte);
}

TEST (HostTransport, TimeSignatureWithoutTempo)
{
    PositionInfo info;
    juce::AudioPlayHead::TimeSignature signature;
    signature.numerator = 3;
    signature.denominator = 4;
    info.setTimeSignature (signature);

    const auto r = readPosition (info);
    EXPECT_TRUE (r.hasTimeSignature);
    EXPECT_EQ (r.timeSigNumerator, 3);
    EXPECT_FALSE (r.hasBpm);
}

// Both values pass through the optional as present, so the reader itself has to reject them.
TEST (HostTransport, NonFiniteTempoCountsAsNoTempo)
{
    PositionInfo info;
    info.setBpm (std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE (readPosition (info).hasBpm);

    info.setBpm (std::numeric_limits<double>::infinity());
    EXPECT_FALSE (readPosition (info).hasBpm);
}

TEST (HostTransport, ResetForgetsTheLastResult)
{
    FakePlayHead playHead;
    PositionInfo info;
    info.setIsPlaying (true);
    playHead.position = info;

    HostTransport transport;
    transport.read (&playHead, sampleRate, 3);
    // Without a playing result in store first, the checks after the reset would prove nothing.
    ASSERT_TRUE (transport.getLastResult().isPlaying);

    transport.reset();
    EXPECT_FALSE (transport.getLastResult().hasPosition);
    EXPECT_FALSE (transport.getLastResult().isPlaying);
    EXPECT_EQ (transport.getLastResult().blockIndex, 0u);
}

} // namespace
