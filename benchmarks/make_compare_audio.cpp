// Writes the audio for comparing Tonlark's analysis with other programs, with
// its exact ground truth, into a folder:
//   pitch/<kind>.wav, pitch/<kind>-noise.wav   tones of the pitch accuracy
//       report, one after another with a short silence between them
//   pitch_truth.csv   file,kind,snr_db,start_s,end_s,frequency_hz per tone
//   tempo/<kind>-<bpm>.wav   30 s rhythm excerpts of the tempo accuracy report
//   tempo_truth.csv   file,kind,bpm per excerpt
//   tempo_beats.csv   file,seconds: where every beat of every excerpt starts
// Files are 32-bit float mono WAV at 44.1 kHz, the same on every run.
//
// Usage: tonlark_make_compare_audio <folder>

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
constexpr double toneSeconds = 1.0;
constexpr double gapSeconds = 0.25;
constexpr double noiseSnrDb = 20.0;
constexpr double excerptSeconds = 30.0;

bool writeWav (const juce::File& file, const std::vector<float>& samples)
{
    return tonlark::benchmarks::writeWavFile (file, sampleRate, { samples.data() }, static_cast<int> (samples.size()), 32);
}

// Every fifth frequency of the sweep and all the open strings: 24 tones
// from 41 Hz to 1500 Hz.
std::vector<double> getComparedFrequencies()
{
    const auto all = getToneTestFrequencies();
    std::vector<double> chosen;

    for (size_t i = 0; i < all.size(); ++i)
        if (i >= 60 || i % 5 == 0)
            chosen.push_back (all[i]);

    return chosen;
}

juce::String getFileStem (const char* name)
{
    return juce::String (name).replaceCharacter (' ', '-');
}

bool writeTones (const juce::File& folder, juce::String& truth)
{
    const auto toneLength = secondsToSamples (toneSeconds, sampleRate);
    const auto gapLength = secondsToSamples (gapSeconds, sampleRate);

    for (const auto kind : allToneKinds)
    {
        for (const auto noisy : { false, true })
        {
            // Seeded as in the pitch accuracy report.
            std::mt19937 random (1234u + static_cast<unsigned> (kind) * 17u + (noisy ? 1u : 0u));
            const auto name = "pitch/" + getFileStem (getToneKindName (kind)) + (noisy ? "-noise" : "") + ".wav";
            std::vector<float> samples (static_cast<size_t> (gapLength), 0.0f);

            for (const auto frequency : getComparedFrequencies())
            {
                auto tone = makeTone (kind, frequency, sampleRate, toneLength, random);

                if (noisy)
                    addWhiteNoise (tone, noiseSnrDb, random);

                const auto start = static_cast<double> (samples.size()) / sampleRate;
                truth << name << "," << getToneKindName (kind) << "," << (noisy ? juce::String (noiseSnrDb, 0) : "")
                      << "," << juce::String (start, 6) << "," << juce::String (start + toneSeconds, 6) << ","
                      << juce::String (frequency, 6) << "\n";

                samples.insert (samples.end(), tone.begin(), tone.end());
                samples.insert (samples.end(), static_cast<size_t> (gapLength), 0.0f);
            }

            if (! writeWav (folder.getChildFile (name), samples))
                return false;
        }
    }

    return true;
}

// Five excerpts of each kind of the tempo accuracy report, made the same way;
// the kinds take turns over its ten tempi so every tempo is used twice.
bool writeRhythms (const juce::File& folder, juce::String& truth, juce::String& beats)
{
    const auto& tempi = rhythmExcerptTempi;
    const auto& kinds = rhythmExcerptKinds;

    for (size_t k = 0; k < std::size (kinds); ++k)
    {
        for (size_t i = k % 2; i < std::size (tempi); i += 2)
        {
            const auto bpm = tempi[i];
            const auto name = "tempo/" + getFileStem (kinds[k].name) + "-" + juce::String (bpm, 0) + ".wav";
            const auto signal = kinds[k].make (sampleRate, bpm, excerptSeconds, static_cast<uint32_t> (i + 1));

            if (! writeWav (folder.getChildFile (name), signal.samples))
                return false;

            truth << name << "," << kinds[k].name << "," << juce::String (bpm, 3) << "\n";

            for (const auto seconds : signal.beatSeconds)
                beats << name << "," << juce::String (seconds, 6) << "\n";
        }
    }

    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! folder.getChildFile ("pitch").createDirectory() || ! folder.getChildFile ("tempo").createDirectory())
    {
        std::fprintf (stderr, "cannot create folders in %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::String pitchTruth ("file,kind,snr_db,start_s,end_s,frequency_hz\n");
    juce::String tempoTruth ("file,kind,bpm\n");
    juce::String tempoBeats ("file,seconds\n");

    if (! writeTones (folder, pitchTruth) || ! writeRhythms (folder, tempoTruth, tempoBeats)
        || ! folder.getChildFile ("pitch_truth.csv").replaceWithText (pitchTruth)
        || ! folder.getChildFile ("tempo_truth.csv").replaceWithText (tempoTruth)
        || ! folder.getChildFile ("tempo_beats.csv").replaceWithText (tempoBeats))
    {
        std::fprintf (stderr, "cannot write the audio into %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
