// The Live tempo of audio files: the analysis engine in Live mode, block by
// block as the window's engine runs it, over each file given. Prints one JSON
// document per file on its own line, in the shape of `tonlark-analyze --tempo
// --json` (file, tempo.bpm, confidence, status, beats with their kind), so
// benchmarks/compare/tempo-score --live can score Live on the same corpus as
// the whole-file analysis.
// Usage: tonlark_live_tempo_files_report [--trace] [--readings] FILE...
// --trace also prints, once a second, the shown tempo and status to stderr, and
// how many blocks showed "Tracking".
// --readings adds to each document the list of what the window showed, ten
// times a second: time (s), bpm (null when none is shown), status and
// confidence, for the lock times and steadiness benchmarks/compare/live-score
// measures.

#include "LiveTempoRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace tonlark;
using namespace tonlark::testsignals;

namespace
{
std::vector<float> readMono (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    sampleRate = reader->sampleRate;
    const auto length = static_cast<int> (reader->lengthInSamples);
    const auto channels = static_cast<int> (std::max (1u, reader->numChannels));
    juce::AudioBuffer<float> buffer (channels, length);
    reader->read (&buffer, 0, length, 0, true, true);
    std::vector<float> mono (static_cast<size_t> (length), 0.0f);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            mono[static_cast<size_t> (i)] += buffer.getSample (ch, i) / static_cast<float> (channels);

    return mono;
}

void printTrace (const LiveTempoTrace& trace)
{
    auto nextSecond = 1.0;

    for (size_t i = 0; i < trace.blockEndSeconds.size(); ++i)
        if (trace.blockEndSeconds[i] >= nextSecond)
        {
            std::cerr << nextSecond << " s: " << trace.shownBpm[i] << " BPM, "
                      << getAudioTempoDetectStatusText (trace.status[i]) << ", confidence " << trace.shownConfidence[i] << "\n";
            nextSecond += 1.0;
        }

    const auto tracking = std::count (trace.status.begin(), trace.status.end(), AudioTempoDetectStatus::Tracking);
    std::cerr << "blocks at \"Tracking\": " << tracking << " of " << trace.status.size() << "\n";
}

juce::Array<juce::var> describeReadings (const LiveTempoTrace& trace)
{
    juce::Array<juce::var> readings;
    auto nextSeconds = 0.1;

    for (size_t i = 0; i < trace.blockEndSeconds.size(); ++i)
    {
        if (trace.blockEndSeconds[i] < nextSeconds)
            continue;

        auto* reading = new juce::DynamicObject();
        reading->setProperty ("time", trace.blockEndSeconds[i]);
        reading->setProperty ("bpm", trace.shownBpm[i] > 0.0f ? juce::var (trace.shownBpm[i]) : juce::var());
        reading->setProperty ("status", getAudioTempoDetectStatusText (trace.status[i]));
        reading->setProperty ("confidence", trace.shownConfidence[i]);
        readings.add (juce::var (reading));
        nextSeconds += 0.1;
    }

    return readings;
}

juce::String describe (const juce::File& file, const LiveTempoTrace& trace, bool withReadings)
{
    auto* tempo = new juce::DynamicObject();
    tempo->setProperty ("bpm", trace.finalBpm > 0.0f ? juce::var (trace.finalBpm) : juce::var());
    tempo->setProperty ("confidence", trace.finalConfidence);
    tempo->setProperty ("status", getAudioTempoDetectStatusText (trace.finalStatus));
    juce::Array<juce::var> beats;

    for (const auto& beat : trace.beats)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("time", beat.seconds);
        entry->setProperty ("kind", beat.measured ? "measured" : "grid");
        beats.add (juce::var (entry));
    }

    tempo->setProperty ("beats", beats);

    if (withReadings)
        tempo->setProperty ("readings", describeReadings (trace));

    auto* document = new juce::DynamicObject();
    document->setProperty ("file", file.getFullPathName());
    document->setProperty ("tempo", juce::var (tempo));
    return juce::JSON::toString (juce::var (document), true);
}
} // namespace

int main (int argc, char** argv)
{
    auto status = 0;
    auto trace = false;
    auto readings = false;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--trace")
        {
            trace = true;
            continue;
        }

        if (juce::String (argv[i]) == "--readings")
        {
            readings = true;
            continue;
        }

        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        double sampleRate = 0.0;
        const auto mono = readMono (file, sampleRate);

        if (mono.empty())
        {
            std::cerr << "cannot read " << argv[i] << "\n";
            status = 1;
            continue;
        }

        const auto live = runLiveTempo (mono, sampleRate);

        if (trace)
            printTrace (live);

        std::cout << describe (file, live, readings) << std::endl;
    }

    return status;
}
