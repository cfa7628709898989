// The audio thread never allocates, locks or waits. This binary replaces the
// global allocator and the blocking pthread calls with counting versions; the
// counters only run while a test has armed them on its own thread.
#include "plugin/PluginProcessor.h"
#include "plugin/sync/ClockHandOver.h"
#include "FakePlayHead.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <new>
#include <random>

namespace
{
// ScopedArm sets this state and the replaced functions below read it. Matching the thread id as
// well as the flag keeps work on other threads out of the counts.
std::atomic<bool> armed { false };
std::atomic<pthread_t> armedThread {};
std::atomic<int> allocations { 0 };
std::atomic<int> blockingCalls { 0 };

// Relaxed order is enough because a match needs the calling thread to be the one that armed, and a
// thread sees its own writes in order. While disarmed, the test costs one atomic load.
bool isArmedHere() noexcept
{
    return armed.load (std::memory_order_relaxed) && pthread_equal (armedThread.load(), pthread_self());
}

// Runs inside operator new, so it must not allocate itself; an atomic increment keeps it from
// recursing.
void countAllocation() noexcept
{
    if (isArmedHere())
        allocations.fetch_add (1);
}

void countBlockingCall() noexcept
{
    if (isArmedHere())
        blockingCalls.fetch_add (1);
}

// RTLD_NEXT finds the next definition after this binary's own in the search order. A plain lookup
// could return the wrapper that is asking, which would then call itself forever.
template <typename Fn>
Fn nextSymbol (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

struct ScopedArm
{
    // The counters are cleared and the thread recorded before the flag goes up, so counting starts
    // from zero for the right thread.
    ScopedArm()
    {
        allocations = 0;
        blockingCalls = 0;
        armedThread = pthread_self();
        armed = true;
    }

    // Also runs when a failed ASSERT returns early. The flag is simply cleared, so scopes must not
    // be nested: an inner one would disarm the outer.
    ~ScopedArm() { armed = false; }
};
} // namespace

void* operator new (std::size_t size)
{
    countAllocation();
    // malloc may return null for zero bytes, which would look like a failure here, so an empty
    // request asks for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Forwards to the single-object form, which does the counting, so an array allocation counts once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 gives 163 / 64 * 64 = 128.
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
// Every form of delete ends in free, which matches both malloc and aligned_alloc above. The two
// families must be replaced together, and freeing leaves the counters alone.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// Locks and waits: these interpose the C library's own entry points.
extern "C"
{
    // Counts the call before forwarding it, so even an uncontended lock registers. The real
    // function is looked up once, on the first call, and kept in a static.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        countBlockingCall();
        static const auto next = nextSymbol<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        return next (mutex);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        countBlockingCall();
        static const auto next = nextSymbol<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
        return next (condition, mutex);
    }

    int nanosleep (const struct timespec* request, struct timespec* remaining)
    {
        countBlockingCall();
        static const auto next = nextSymbol<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
        return next (request, remaining);
    }
}

namespace
{
// A signal with something for every analyzer: a tone, clicks on a beat,
// a little noise, and now and then a burst of NaN.
void fillTestSignal (juce::AudioBuffer<float>& buffer, long long startSample, double sampleRate, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
    // Half a second per beat is 120 BPM, for example 24000 samples at 48 kHz.
    const auto samplesPerBeat = static_cast<long long> (sampleRate * 0.5);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Tone and clicks follow the absolute position, so they run on unbroken across block
        // borders whatever the block sizes.
        const auto n = startSample + i;
        const auto tone = 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * static_cast<double> (n) / sampleRate));
        const auto click = (n % samplesPerBeat) < 200 ? 0.8f : 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, tone + click + noise (random));
    }

    // Hits blocks that start in one 512-sample stretch out of every 97, the first being samples
    // 6656 to 7167. An empty block has no sample to overwrite, hence the size check.
    if (buffer.getNumSamples() > 0 && (startSample / 512) % 97 == 13)
        buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
}

long long clockMessagesTaken = 0;
long long clockMessagesOnMidiOut = 0;

void exerciseProcessor (TonlarkAudioProcessor& processor, double sampleRate, int maxBlockSize, bool liveDetection)
{
    processor.prepareToPlay (sampleRate, maxBlockSize);

    if (liveDetection)
        processor.startLiveAudioTempoDetect();
    else
        processor.startAudioTempoDetect();

    const int blockSizes[] = { 512, 1, 17, 64, 333, maxBlockSize, 0, 128, 1024, 511 };
    std::mt19937 random (42);
    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    // Sized in advance, as a plug-in wrapper sizes its own (the LV2's is four
    // times this).
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    long long position = 0;

    // A host that sends its transport only when it changes, as LV2 hosts do:
    // most blocks run on the remembered position, moved on block by block.
    tonlark::test::FakePlayHead host;
    processor.setPlayHead (&host);

    for (int block = 0; block < 2000; ++block)
    {
        const auto numSamples = std::min (maxBlockSize, blockSizes[block % std::size (blockSizes)]);
        host.position = {};

        if (block % 100 == 0)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (block % 300 != 0);
            info.setBpm (120.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
            info.setTimeInSamples (position);
            info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
            info.setPpqPosition (static_cast<double> (position) / sampleRate * 2.0);
            info.setPpqPositionOfLastBarStart (0.0);
            info.setBarCount (0);
            host.position = info;
        }

        buffer.setSize (2, numSamples, false, false, true);
        fillTestSignal (buffer, position, sampleRate, random);

        // The music stops for a while and starts again: Live holds its last
        // tempo through the silence and lets it go for the new music's.
        if (block >= 1100 && block < 1400)
            buffer.clear();

        // Message-thread requests arrive between blocks, as they would live.
        if (block % 50 == 0)
            processor.registerTempoTap();
        if (block % 400 == 7)
            processor.startTempoPreview (120.0f);
        if (block % 300 == 11)
            processor.setTunerMuteEnabled (! processor.getTunerMuteEnabled());
        if (block == 900)
            processor.resetAudioTempoDetect();
        if (block == 901)
            processor.startLiveAudioTempoDetect();
        if (block == 1500)
            processor.stopAudioTempoDetect();
        if (block % 30 == 0)
            processor.setSyncOutShownTempo (block % 600 < 300 ? 120.0f : 0.0f);
        if (block % 700 == 3)
            processor.setSyncOutModePreference (block % 1400 == 3 ? SyncOutMode::midiClock : SyncOutMode::off);

        // The host's own MIDI comes in with the block.
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);

        {
            ScopedArm arm;
            processor.processBlock (buffer, midi);

            // A plug-in's MIDI output; what the standalone application's JACK client does with the
            // clock in the same cycle.
            ClockHandOver::forThisProcess().take ([] (const tonlark::MidiClockEvent&)
                                                  { ++clockMessagesTaken; });

            for (const auto event : midi)
                if (event.data[0] == 0xf8)
                    ++clockMessagesOnMidiOut;
            ASSERT_EQ (allocations.load(), 0) << "allocation in block " << block << " of " << numSamples << " samples";
            ASSERT_EQ (blockingCalls.load(), 0) << "lock or wait in block " << block << " of " << numSamples << " samples";
        }

        position += numSamples;
    }

    processor.setPlayHead (nullptr);
    tonlark::AnalysisState state;
    processor.pullLatestAnalysisState (state);
    processor.releaseResources();
}
} // namespace

// Proves that the replacements are really in effect; without this, the zero counts in the other
// tests would mean nothing.
TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    {
        ScopedArm arm;
        // Calls the operator directly because a compiler may optimise away a matching new and
        // delete expression, leaving nothing to count.
        auto* p = ::operator new (16);
        ::operator delete (p);
        std::mutex m;
        m.lock();
        m.unlock();
        // Copied first so that the checks compare fixed values, whatever the test framework
        // allocates while still armed.
        const auto seenAllocations = allocations.load();
        const auto seenBlockingCalls = blockingCalls.load();
        EXPECT_GE (seenAllocations, 1);
        EXPECT_GE (seenBlockingCalls, 1);
    }
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    struct Case
    {
        double sampleRate;
        int maxBlockSize;
        bool live;
    };

    for (const auto& c : { Case { 44100.0, 512, true }, Case { 48000.0, 4096, true }, Case { 96000.0, 256, false }, Case { 8000.0, 64, true } })
    {
        SCOPED_TRACE (c.sampleRate);
        TonlarkAudioProcessor processor;
        exerciseProcessor (processor, c.sampleRate, c.maxBlockSize, c.live);
    }

    // The standalone application's processor hands its clock to the JACK
    // client (sync out on, then off, then on again, with and without a tempo).
    ClockHandOver::forThisProcess().portConnected.store (true);

    for (const auto& c : { Case { 48000.0, 512, true }, Case { 192000.0, 8192, true } })
    {
        SCOPED_TRACE (c.sampleRate);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        TonlarkAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        exerciseProcessor (processor, c.sampleRate, c.maxBlockSize, c.live);
    }

    EXPECT_GT (clockMessagesTaken, 0);
    ClockHandOver::forThisProcess().portConnected.store (false);

    // The LV2 writes its clock into the block's MIDI; the VST3 clears it only.
    clockMessagesOnMidiOut = 0;

    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2 })
    {
        for (const auto& c : { Case { 44100.0, 8192, true }, Case { 96000.0, 64, false } })
        {
            SCOPED_TRACE (c.sampleRate);
            juce::AudioProcessor::setTypeOfNextNewPlugin (type);
            TonlarkAudioProcessor processor;
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            ASSERT_EQ (processor.wrapperType, type);
            exerciseProcessor (processor, c.sampleRate, c.maxBlockSize, c.live);
        }
    }

    EXPECT_GT (clockMessagesOnMidiOut, 0);
}

//==============================================================================
// A long night on stage: a million blocks of random sizes (1 to 8192
// samples, log-uniform, so short blocks are as common as in real hosts) at
// sample rates from 8 to 192 kHz that change mid-run, with every analysis on,
// taps, previews, mutes, Live restarts and bursts of NaN and infinity in the
// input. Not one block may allocate, lock or wait, and every output sample
// is finite wherever its input sample is.
namespace
{
struct LongRunSignal
{
    std::mt19937 random { 7 };
    double phase = 0.0;
    long long sample = 0;

    // A cheap, busy signal: a triangle (its pitch drifting), clicks on a
    // beat, noise, and now and then NaN or infinity for a few samples.
    void fill (juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        std::uniform_real_distribution<float> noise (-0.02f, 0.02f);
        // The pitch climbs 55 Hz every 48000 samples, from 110 to 495 Hz, then starts over; at
        // sample 144000 it is 275 Hz. It is set once per block.
        const auto increment = (110.0 + static_cast<double> ((sample / 48000) % 8) * 55.0) / sampleRate;
        const auto beat = static_cast<long long> (sampleRate * 0.5);
        const auto numSamples = buffer.getNumSamples();

        for (int i = 0; i < numSamples; ++i)
        {
            phase += increment;
            // Keeps the phase between 0 and 1, so it neither loses precision over a long run nor
            // leaves the range the triangle formula needs: 0 gives 0.4 and 0.5 gives -0.4.
            phase -= std::floor (phase);
            const auto triangle = static_cast<float> (4.0 * std::abs (phase - 0.5) - 1.0) * 0.4f;
            const auto click = ((sample + i) % beat) < 64 ? 0.7f : 0.0f;
            const auto value = triangle + click + noise (random);
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, -value);
        }

        if (numSamples > 0 && std::uniform_int_distribution<int> (0, 199) (random) == 0)
        {
            const auto start = std::uniform_int_distribution<int> (0, numSamples - 1) (random);
            const auto bad = std::uniform_int_distribution<int> (0, 1) (random) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                                     : std::numeric_limits<float>::infinity();

            // Alternates between the channels, so at each index one of them stays finite. A burst
            // near the end is cut short: starting at 5 in a block of 10, it covers 5 samples.
            for (int i = start; i < std::min (numSamples, start + 16); ++i)
                buffer.setSample (i % 2, i, bad);
        }

        sample += numSamples;
    }
};

// Returns the sample index of the first fault, or -1 if there is none. Both buffers need two
// channels and equal length, and the input must be a copy taken before processing.
int firstNonFiniteOutputOverFiniteInput (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            if (std::isfinite (input.getSample (ch, i)) && ! std::isfinite (output.getSample (ch, i)))
                return i;

    return -1;
}
} // namespace

TEST (RealtimeSafety, LongRunOfRandomBlocksRatesAndRequests)
{
    constexpr int numBlocks = 1000000;
    constexpr int maxBlockSize = 8192;
    const double sampleRates[] { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    TonlarkAudioProcessor processor;
    processor.setInputMonitoringEnabled (true);
    std::mt19937 random (2026);
    // Drawing the logarithm evenly puts about half of all blocks below 91 samples, the square root
    // of 8192.
    std::uniform_real_distribution<double> logSize (0.0, std::log (static_cast<double> (maxBlockSize)));
    juce::AudioBuffer<float> input (2, maxBlockSize), buffer (2, maxBlockSize);
    juce::MidiBuffer midi;
    LongRunSignal signal;
    auto sampleRate = 48000.0;

    processor.prepareToPlay (sampleRate, maxBlockSize);
    processor.startLiveAudioTempoDetect();

    for (int block = 0; block < numBlocks; ++block)
    {
        // The host changes the device now and then: a new rate, prepared off
        // the audio thread.
        if (block % 50000 == 49999)
        {
            processor.releaseResources();
            sampleRate = sampleRates[std::uniform_int_distribution<size_t> (0, std::size (sampleRates) - 1) (random)];
            processor.prepareToPlay (sampleRate, maxBlockSize);
        }

        // The user, between blocks.
        const auto request = std::uniform_int_distribution<int> (0, 999) (random);

        if (request < 20)
            processor.registerTempoTap();
        else if (request < 22)
            processor.startTempoPreview (60.0f + static_cast<float> (request) * 5.0f);
        else if (request < 24)
            processor.setTunerMuteEnabled (! processor.getTunerMuteEnabled());
        else if (request == 24)
            processor.stopTempoPreview();
        else if (request == 25)
            processor.resetAudioTempoDetect();
        else if (request == 26)
            processor.startLiveAudioTempoDetect();
        else if (request == 27)
            processor.startAudioTempoDetect();

        const auto numSamples = std::clamp (static_cast<int> (std::exp (logSize (random))), 1, maxBlockSize);
        input.setSize (2, numSamples, false, false, true);
        buffer.setSize (2, numSamples, false, false, true);
        signal.fill (input, sampleRate);

        // Processing overwrites its buffer in place, so the untouched input is kept for the
        // comparison afterwards.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, numSamples);

        {
            ScopedArm arm;
            processor.processBlock (buffer, midi);
            ASSERT_EQ (allocations.load(), 0) << "allocation in block " << block << " of " << numSamples << " samples at " << sampleRate;
            ASSERT_EQ (blockingCalls.load(), 0) << "lock or wait in block " << block << " of " << numSamples << " samples at " << sampleRate;
        }

        ASSERT_EQ (firstNonFiniteOutputOverFiniteInput (input, buffer), -1) << "block " << block << " of " << numSamples << " samples at " << sampleRate;
    }

    tonlark::AnalysisState state;
    // Nothing in the loop pulls a state, so success here shows that the run published one.
    EXPECT_TRUE (processor.pullLatestAnalysisState (state));
    processor.releaseResources();
}
