/*
 * Each block, the play head's position is copied into a fresh result whose flags say which parts
 * the host reported. Time is taken in seconds, or else derived from samples, shifted by the edit
 * origin, and turned first into a whole frame count and then into hours, minutes, seconds and
 * frames. Drop-frame code differs only in that the count is wrapped and padded with the skipped
 * numbers before it is split. The finished result is kept as the last one and also returned.
 */
#include "analysis/transport/HostTransport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonlark
{

namespace
{
    void splitFrames (long long n, long long base, SmpteTime& t) noexcept
    {
        const auto framesPerHour = base * 3600;
        const auto framesPerMinute = base * 60;
        // Only the hours can outgrow 32 bits, since the other fields are remainders: the largest
        // count at base 30 is about 8.3e10 hours.
        t.hours = static_cast<int32_t> (std::min<long long> (n / framesPerHour, std::numeric_limits<int32_t>::max()));
        const auto withinHour = n % framesPerHour;
        t.minutes = static_cast<int32_t> (withinHour / framesPerMinute);
        const auto withinMinute = withinHour % framesPerMinute;
        t.seconds = static_cast<int32_t> (withinMinute / base);
        t.frames = static_cast<int32_t> (withinMinute % base);
    }

    // Keeps the frame count inside what a long long and the time code can hold,
    // whatever a host reports.
    long long countFrames (double seconds, double fps) noexcept
    {
        // The tiny offset keeps a product that rounding left just under a whole frame from being
        // floored to the frame before.
        const auto frames = std::floor (seconds * fps + 1.0e-9);

        if (std::isnan (frames) || frames <= 0.0)
            return 0;

        // Capped before the cast, because converting a double beyond the range of long long is
        // undefined.
        return static_cast<long long> (std::min (frames, 9.0e15));
    }
} // namespace

SmpteTime HostTransport::computeSmpte (double seconds, int baseRate, bool dropFrame, bool pullDown) noexcept
{
    SmpteTime t;

    if (baseRate <= 0 || ! std::isfinite (seconds))
        return t;

    // Pull-down slows the frames but not their numbering: at base 30 without drop, 3600 s hold
    // 107892 frames and read 00:59:56:12.
    const auto fps = pullDown ? baseRate / 1.001 : static_cast<double> (baseRate);
    t.valid = true;
    t.negative = seconds < 0.0;
    // The sign is kept apart, so times before zero mirror those after it: -0.5 s at base 30 is
    // frame 15, negative.
    const auto magnitude = std::abs (seconds);
    const auto base = static_cast<long long> (baseRate);

    if (dropFrame)
    {
        const auto b = std::max (1LL, base);
        const auto d = std::max (1LL, std::llround (static_cast<double> (b) / 15.0));
        const auto perTenMinutes = 600 * b - 9 * d;
        const auto perMinute = 60 * b - d;

        if (perTenMinutes > 0 && perMinute > 0)
        {
            // A drop-frame day holds 144 ten-minute blocks of counted frames;
            // wrapping there runs 23:59:59 straight into 00:00:00.
            auto n = countFrames (magnitude, fps) % (144 * perTenMinutes);
            // Adds the skipped numbers back, nine skips per full ten minutes plus one per further
            // minute begun. At base 30 with pull-down, 60.06 s is frame 1800, d is 2 and perMinute
            // 1798, so n becomes 1802, read as 00:01:00:02.
            n += d * (9 * (n / perTenMinutes) + std::max (0LL, ((n % perTenMinutes) - d) / perMinute));
            splitFrames (n, b, t);
            return t;
        }
    }

    splitFrames (countFrames (magnitude, fps), base, t);
    return t;
}

HostTransportResult HostTransport::read (juce::AudioPlayHead* playHead, double sampleRate, uint64_t blockIndex)
{
    HostTransportResult result;
    result.blockIndex = blockIndex;

    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo> {};

    if (! position.hasValue())
    {
        // Stored here too, so getLastResult does not go on showing an earlier block's position.
        lastResult = result;
        return result;
    }

    result.hasPosition = true;
    result.isPlaying = position->getIsPlaying();
    result.isRecording = position->getIsRecording();

    double seconds = 0.0;
    bool hasTime = true;

    if (const auto timeInSeconds = position->getTimeInSeconds())
        seconds = *timeInSeconds;
    else if (const auto timeInSamples = position->getTimeInSamples(); timeInSamples.hasValue() && sampleRate > 0.0)
        seconds = static_cast<double> (*timeInSamples) / sampleRate;
    else
        hasTime = false;

    if (hasTime)
    {
        // Without a reported frame rate the code counts 30 non-drop frames per second.
        int base = 30;
        bool drop = false, pullDown = false;

        if (const auto frameRate = position->getFrameRate())
        {
            base = frameRate->getBaseRate();
            drop = frameRate->isDrop();
            pullDown = frameRate->isPullDown();
        }

        if (const auto origin = position->getEditOriginTime())
            seconds += *origin;

        const auto smpte = computeSmpte (seconds, base, drop, pullDown);

        if (smpte.valid)
        {
            result.hasSmpte = true;
            result.smpteNegative = smpte.negative;
            result.smpteHours = smpte.hours;
            result.smpteMinutes = smpte.minutes;
            result.smpteSeconds = smpte.seconds;
            result.smpteFrames = smpte.frames;
        }
    }

    // A host that reports a non-finite tempo has no usable tempo.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
    {
        result.hasBpm = true;
        result.bpm = *bpm;
    }

    if (const auto signature = position->getTimeSignature())
    {
        result.hasTimeSignature = true;
        result.timeSigNumerator = signature->numerator;
        result.timeSigDenominator = signature->denominator;
    }

    lastResult = result;
    return result;
}

} // namespace tonlark
