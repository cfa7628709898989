#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tonlark::analyze
{

struct OpenedAudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when the file cannot be read
    juce::String error; // why not, in a few words
};

// Opens audio files for the analysis and says plainly why one cannot be:
// missing, a folder, empty, truncated, corrupt or not audio at all.
class AudioFileOpener
{
public:
    AudioFileOpener();

    OpenedAudioFile open (const juce::File& file);

    // Whether the name ends like a format that is read (".wav", ".mp3", ...).
    static bool hasAudioFileExtension (const juce::File& file);

private:
    OpenedAudioFile openMp3 (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader);

    juce::AudioFormatManager formats;
};

} // namespace tonlark::analyze
