// Writes the five-minute file tonlark-analyze's speed is measured on: 44.1 kHz
// 16-bit stereo, a melody of half-second notes (plucked string, weak
// fundamental and sine in turn, 41 Hz to 1500 Hz) over a drum pattern at
// 120 BPM, with the melody a little quieter on the right. The same on every
// run.
//
// Usage: tonlark_make_speed_audio <file.wav>

#include "RhythmSignals.h"
#include "ToneSignals.h"
#include "WavFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <random>

using namespace tonlark::testsignals;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double lengthSeconds = 300.0;
constexpr double bpm = 120.0;
constexpr double noteSeconds = 60.0 / bpm;

std::vector<float> makeMelody()
{
    const auto total = static_cast<size_t> (secondsToSamples (lengthSeconds, sampleRate));
    const auto noteLength = secondsToSamples (noteSeconds, sampleRate);
    const ToneKind kinds[] { ToneKind::pluckedString, ToneKind::weakFundamental, ToneKind::sine };
    const auto frequencies = getToneTestFrequencies();

    std::mt19937 random (99u);
    std::vector<float> melody;
    melody.reserve (total);

    for (size_t note = 0; melody.size() < total; ++note)
    {
        const auto tone = makeTone (kinds[note % std::size (kinds)], frequencies[(note * 7) % frequencies.size()],
                                    sampleRate, noteLength, random);
        melody.insert (melody.end(), tone.begin(), tone.end());
    }

    melody.resize (total);
    return melody;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <file.wav>\n", argv[0]);
        return 2;
    }

    const auto melody = makeMelody();
    const auto drums = makeDrumPattern (sampleRate, bpm, lengthSeconds, 0.01f, 5u, 0.0);

    std::vector<float> left (melody.size()), right (melody.size());

    for (size_t i = 0; i < melody.size(); ++i)
    {
        left[i] = std::clamp (0.6f * melody[i] + 0.5f * drums.samples[i], -1.0f, 1.0f);
        right[i] = std::clamp (0.45f * melody[i] + 0.5f * drums.samples[i], -1.0f, 1.0f);
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! tonlark::benchmarks::writeWavFile (file, sampleRate, { left.data(), right.data() }, static_cast<int> (left.size()), 16))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
