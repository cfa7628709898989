// The standalone application's clock: the time the audio device has run,
// going on across stops and starts, never jumping.
#include "plugin/standalone/StandaloneDeviceClock.h"

#include <gtest/gtest.h>

// One clock goes through all the steps, so the expected seconds add up from row to row and the
// order of the rows matters.
TEST (StandaloneDeviceClock, CountsTheDevicesTimeAcrossStopsAndStarts)
{
    struct Step
    {
        const char* what;
        double startAtRate; // 0: no new start
        int blocks, blockSize;
        double seconds; // after the step
    };

    // For example, 375 blocks of 128 are 48000 samples, one second at 48 kHz, and 441 blocks of
    // 100 are one second at 44.1 kHz. The long block adds four seconds to the three before it.
    // Blocks before the first start have no rate and add nothing.
    const Step steps[] {
        { "nothing before the device starts", 0.0, 3, 512, 0.0 },
        { "one second at 48 kHz", 48000.0, 375, 128, 1.0 },
        { "audio stops and starts again: it goes on", 48000.0, 375, 128, 2.0 },
        { "another rate: still seconds", 44100.0, 441, 100, 3.0 },
        { "a long block", 0.0, 1, 44100 * 4, 7.0 },
        { "empty and odd blocks count nothing", 0.0, 5, 0, 7.0 },
    };

    StandaloneDeviceClock clock;
    auto last = 0.0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        if (step.startAtRate > 0.0)
            clock.deviceStarted (step.startAtRate);

        for (int i = 0; i < step.blocks; ++i)
        {
            clock.countBlock (step.blockSize);
            const auto now = clock.getSeconds();
            ASSERT_GE (now, last) << "never backwards";
            // Uses 44100, the lowest rate in the table. A block at 48 kHz is shorter and stays
            // within the same limit, and the small extra allows for rounding.
            ASSERT_LE (now - last, step.blockSize / 44100.0 + 1.0e-9) << "never more than a block at a time";
            last = now;
        }

        EXPECT_NEAR (clock.getSeconds(), step.seconds, 1.0e-9);

        const auto position = clock.getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_NEAR (*position->getTimeInSeconds(), step.seconds, 1.0e-9);
        EXPECT_FALSE (position->getIsPlaying()) << "elapsed time only";
    }
}

TEST (StandaloneDeviceClock, ItsCallbackAddsSilenceAndCountsTheBlock)
{
    StandaloneDeviceClock clock;
    clock.deviceStarted (1000.0);
    // Filled with other values first, so the zeros below show that the callback really writes
    // silence. A device manager would add whatever was left there to the application's sound.
    float left[4] { 1.0f, 2.0f, 3.0f, 4.0f }, right[4] { 5.0f, 6.0f, 7.0f, 8.0f };
    float* outputs[] { left, right };
    // There are no input channels and the pointer is null, so the callback must not read any
    // input.
    clock.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 4, {});

    for (const auto v : left)
        EXPECT_EQ (v, 0.0f);
    for (const auto v : right)
        EXPECT_EQ (v, 0.0f);

    // Four samples at 1000 Hz are 4 ms.
    EXPECT_NEAR (clock.getSeconds(), 0.004, 1.0e-12);
    EXPECT_EQ (*clock.getPosition()->getTimeInSamples(), 4);
}
