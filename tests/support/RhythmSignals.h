#pragma once

// Deterministic rhythmic test signals: metronome clicks and a small drum
// pattern with background noise, each with the times of its beats.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tonlark::testsignals
{

// Small, fast and the same on every platform (unlike the standard
// distributions), so a seed always gives the same signal.
class NoiseSource
{
public:
    explicit NoiseSource (uint32_t seed = 0x2545F491u)
        : state (seed != 0 ? seed : 1u)
    {
    }

    // Uniform in [-1, 1).
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state >> 8) / static_cast<float> (1u << 23) - 1.0f;
    }

private:
    uint32_t state;
};

struct RhythmSignal
{
    double sampleRate = 44100.0;
    std::vector<float> samples; // mono
    std::vector<double> beatSeconds; // where each beat's sound starts
};

constexpr double rhythmTwoPi = 6.283185307179586;

inline int secondsToSamples (double seconds, double sampleRate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

// Adds a sound produced by `shape (secondsIntoSound)` for `lengthSeconds`
// from `startSeconds` on; what falls outside the buffer is cut off.
template <typename Shape>
void addSound (std::vector<float>& out, double sampleRate, double startSeconds, double lengthSeconds, Shape&& shape)
{
    const auto first = secondsToSamples (startSeconds, sampleRate);
    const auto length = secondsToSamples (lengthSeconds, sampleRate);

    for (int i = 0; i < length; ++i)
    {
        const auto index = first + i;

        if (index >= 0 && index < static_cast<int> (out.size()))
            out[static_cast<size_t> (index)] += shape (i / sampleRate);
    }
}

// A metronome click: a 2 kHz blip with a noisy attack, decaying within ~15 ms.
inline void addClick (std::vector<float>& out, double sampleRate, double atSeconds, float amplitude = 0.5f, uint32_t seed = 7u)
{
    NoiseSource noise (seed);
    addSound (out, sampleRate, atSeconds, 0.03, [&] (double t)
              {
                  const auto decay = std::exp (-t / 0.004);
                  const auto tone = std::sin (rhythmTwoPi * 2000.0 * t);
                  return static_cast<float> (amplitude * decay * (0.7 * tone + 0.3 * noise.next())); });
}

// A kick: a sine gliding from 110 Hz down to 50 Hz.
inline void addKick (std::vector<float>& out, double sampleRate, double atSeconds, float amplitude = 0.8f)
{
    double phase = 0.0;
    addSound (out, sampleRate, atSeconds, 0.25, [&] (double t)
              {
                  const auto frequency = 50.0 + 60.0 * std::exp (-t / 0.03);
                  phase += rhythmTwoPi * frequency / sampleRate;
                  return static_cast<float> (amplitude * std::exp (-t / 0.07) * std::sin (phase)); });
}

// A drum whose head, once struck, rings at one steady pitch (a tuned kick,
// a tom, an electronic drum): a beater's click, then a sine dying away over
// `seconds` (about 45 dB), with a trace of its second harmonic.
inline void addRingingDrum (std::vector<float>& out, double sampleRate, double atSeconds, double frequencyHz, double seconds,
                            float amplitude = 0.8f, uint32_t seed = 17u, double secondHarmonic = 0.05)
{
    NoiseSource noise (seed);
    const auto ringing = seconds / 5.0;
    addSound (out, sampleRate, atSeconds, seconds, [&] (double t)
              {
                  const auto phase = rhythmTwoPi * frequencyHz * t;
                  const auto body = std::exp (-t / ringing) * (std::sin (phase) + secondHarmonic * std::sin (2.0 * phase));
                  const auto click = std::exp (-t / 0.002) * noise.next();
                  return static_cast<float> (amplitude * (0.9 * body + 0.5 * click)); });
}

// A snare: a 190 Hz body under a burst of noise.
inline void addSnare (std::vector<float>& out, double sampleRate, double atSeconds, float amplitude = 0.5f, uint32_t seed = 11u)
{
    NoiseSource noise (seed);
    addSound (out, sampleRate, atSeconds, 0.2, [&] (double t)
              {
                  const auto body = std::exp (-t / 0.04) * std::sin (rhythmTwoPi * 190.0 * t);
                  const auto rattle = std::exp (-t / 0.06) * noise.next();
                  return static_cast<float> (amplitude * (0.5 * body + 0.6 * rattle)); });
}

// A closed hi-hat: short noise, first-differenced to tilt it to the top.
inline void addHat (std::vector<float>& out, double sampleRate, double atSeconds, float amplitude = 0.15f, uint32_t seed = 13u)
{
    NoiseSource noise (seed);
    float previous = 0.0f;
    addSound (out, sampleRate, atSeconds, 0.05, [&] (double t)
              {
                  const auto white = noise.next();
                  const auto bright = white - previous;
                  previous = white;
                  return static_cast<float> (amplitude * std::exp (-t / 0.012) * 0.5 * bright); });
}

inline void addNoise (std::vector<float>& out, float level, uint32_t seed = 17u)
{
    NoiseSource noise (seed);

    for (auto& sample : out)
        sample += level * noise.next();
}

// Clicks at the given times, in a buffer `seconds` long.
inline RhythmSignal makeClicksAt (double sampleRate, const std::vector<double>& clickSeconds, double seconds, float amplitude = 0.5f)
{
    RhythmSignal signal;
    signal.sampleRate = sampleRate;
    signal.samples.assign (static_cast<size_t> (std::max (0, secondsToSamples (seconds, sampleRate))), 0.0f);
    signal.beatSeconds = clickSeconds;

    for (auto t : clickSeconds)
        addClick (signal.samples, sampleRate, t, amplitude);

    return signal;
}

// A steady click on every beat from `firstClickSeconds` to the end.
inline RhythmSignal makeClickTrack (double sampleRate, double bpm, double seconds,
                                    double firstClickSeconds = 0.25, float amplitude = 0.5f)
{
    std::vector<double> clicks;

    for (auto t = firstClickSeconds; t < seconds; t += 60.0 / bpm)
        clicks.push_back (t);

    return makeClicksAt (sampleRate, clicks, seconds, amplitude);
}

// Four-on-the-floor rock pattern: kick on beats 1 and 3, snare on 2 and 4,
// closed hi-hat on every eighth note, over steady noise `noiseLevel` deep.
// An `offbeatFraction` of 2/3 instead of 1/2 swings the eighths (long-short).
inline RhythmSignal makeDrumPattern (double sampleRate, double bpm, double seconds,
                                     float noiseLevel = 0.01f, uint32_t seed = 1u, double firstBeatSeconds = 0.25,
                                     double offbeatFraction = 0.5)
{
    RhythmSignal signal;
    signal.sampleRate = sampleRate;
    signal.samples.assign (static_cast<size_t> (std::max (0, secondsToSamples (seconds, sampleRate))), 0.0f);

    const auto beat = 60.0 / bpm;
    int beatNumber = 0;

    for (auto t = firstBeatSeconds; t < seconds; t += beat, ++beatNumber)
    {
        signal.beatSeconds.push_back (t);

        if (beatNumber % 2 == 0)
            addKick (signal.samples, sampleRate, t);
        else
            addSnare (signal.samples, sampleRate, t, 0.5f, seed + static_cast<uint32_t> (beatNumber));

        addHat (signal.samples, sampleRate, t, 0.15f, seed * 3u + static_cast<uint32_t> (beatNumber));
        addHat (signal.samples, sampleRate, t + offbeatFraction * beat, 0.1f, seed * 5u + static_cast<uint32_t> (beatNumber));
    }

    addNoise (signal.samples, noiseLevel, seed * 7u + 1u);
    return signal;
}

// The drum pattern with every off-beat hat late: the long-short feel of swing
// at a 2:1 ratio.
inline RhythmSignal makeSwungDrumPattern (double sampleRate, double bpm, double seconds,
                                          float noiseLevel = 0.02f, uint32_t seed = 1u, double firstBeatSeconds = 0.25)
{
    return makeDrumPattern (sampleRate, bpm, seconds, noiseLevel, seed, firstBeatSeconds, 2.0 / 3.0);
}

// Syncopated funk: closed hi-hat on every sixteenth note, kick on the
// sixteenths 0, 3, 6 and 10 of each bar and snare on the backbeat (4 and 12).
// The kicks three sixteenths apart give the pattern a strong dotted-eighth
// periodicity that has nothing to do with its beat. The beats are the quarter
// notes.
inline RhythmSignal makeSyncopatedFunkPattern (double sampleRate, double bpm, double seconds,
                                               float noiseLevel = 0.01f, uint32_t seed = 1u, double firstBeatSeconds = 0.25,
                                               bool withSnare = true)
{
    RhythmSignal signal;
    signal.sampleRate = sampleRate;
    signal.samples.assign (static_cast<size_t> (std::max (0, secondsToSamples (seconds, sampleRate))), 0.0f);

    const auto sixteenth = 15.0 / bpm;
    int step = 0;

    for (auto t = firstBeatSeconds; t < seconds; t = firstBeatSeconds + (++step) * sixteenth)
    {
        const auto inBar = step % 16;
        const auto variation = seed + static_cast<uint32_t> (step);

        if (inBar % 4 == 0)
            signal.beatSeconds.push_back (t);

        if (inBar == 0 || inBar == 3 || inBar == 6 || inBar == 10)
            addKick (signal.samples, sampleRate, t);

        if (withSnare && (inBar == 4 || inBar == 12))
            addSnare (signal.samples, sampleRate, t, 0.5f, variation);

        addHat (signal.samples, sampleRate, t, inBar % 2 == 0 ? 0.14f : 0.09f, seed * 3u + variation);
    }

    addNoise (signal.samples, noiseLevel, seed * 7u + 1u);
    return signal;
}

// The excerpts tempo detection is measured on, and compared with other
// programs on: five kinds at ten tempi. One seed gives one excerpt.
struct RhythmExcerptKind
{
    const char* name;
    RhythmSignal (*make) (double sampleRate, double bpm, double seconds, uint32_t seed);
};

inline const RhythmExcerptKind rhythmExcerptKinds[] {
    { "clicks over silence", [] (double rate, double bpm, double seconds, uint32_t)
      { return makeClickTrack (rate, bpm, seconds); } },
    { "clicks over faint noise", [] (double rate, double bpm, double seconds, uint32_t seed)
      {
          auto s = makeClickTrack (rate, bpm, seconds);
          addNoise (s.samples, 0.003f, seed);
          return s;
      } },
    { "drums with noise", [] (double rate, double bpm, double seconds, uint32_t seed)
      { return makeDrumPattern (rate, bpm, seconds, 0.01f, seed); } },
    { "swung drums with noise", [] (double rate, double bpm, double seconds, uint32_t seed)
      { return makeSwungDrumPattern (rate, bpm, seconds, 0.02f, seed); } },
    { "syncopated funk with noise", [] (double rate, double bpm, double seconds, uint32_t seed)
      { return makeSyncopatedFunkPattern (rate, bpm, seconds, 0.01f, seed); } },
};

constexpr double rhythmExcerptTempi[] { 60.0, 72.0, 85.0, 97.0, 110.0, 124.0, 138.0, 152.0, 171.0, 190.0 };

} // namespace tonlark::testsignals
