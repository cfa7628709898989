#include "AudioFileOpener.h"
#include "Mp3StreamInfo.h"

namespace tonlark::analyze
{

namespace
{
    const juce::String mp3FormatName ("MP3 file");

    constexpr int readBufferBytes = 1 << 16;

    // JUCE's MP3 decoder starts its output this many samples late.
    constexpr int mp3DecoderDelaySamples = 529;

    // Uncompressed files announce their length in the header; a file cut short
    // (an interrupted copy or download) would otherwise be read as silence.
    juce::String describeTruncation (const juce::AudioFormatReader& reader, const juce::File& file)
    {
        const auto format = reader.getFormatName();

        if (! (format.startsWithIgnoreCase ("WAV") || format.startsWithIgnoreCase ("AIFF")) || reader.bitsPerSample <= 0)
            return {};

        const auto bytesPerFrame = static_cast<long long> (reader.numChannels) * (reader.bitsPerSample / 8);
        const auto announced = reader.lengthInSamples * bytesPerFrame;

        if (bytesPerFrame <= 0 || file.getSize() >= announced)
            return {};

        const auto availableSeconds = static_cast<double> (file.getSize()) / static_cast<double> (bytesPerFrame) / reader.sampleRate;
        return "the file is truncated: its header announces " + juce::String (static_cast<double> (reader.lengthInSamples) / reader.sampleRate, 2)
               + " s of audio but the data stops after about " + juce::String (availableSeconds, 2) + " s";
    }

    // The encoder announces the stream's size; JUCE's decoder would read the
    // missing end of a cut file as silence.
    juce::String describeMp3Truncation (const Mp3StreamInfo& info, const juce::File& file)
    {
        const auto availableBytes = file.getSize() - info.firstFrameOffset;

        if (info.announcedBytes <= 0 || info.announcedFrames <= 0 || availableBytes >= info.announcedBytes)
            return {};

        const auto gap = info.hasEncoderGap ? info.encoderDelaySamples + info.encoderPaddingSamples : 0;
        const auto announcedSeconds = static_cast<double> (info.announcedFrames * info.samplesPerFrame - gap) / info.sampleRate;
        const auto availableSeconds = announcedSeconds * static_cast<double> (availableBytes) / static_cast<double> (info.announcedBytes);
        return "the file is truncated: its header announces " + juce::String (announcedSeconds, 2)
               + " s of audio but the data stops after about " + juce::String (availableSeconds, 2) + " s";
    }

    OpenedAudioFile failure (const juce::String& reason)
    {
        return { nullptr, reason };
    }

    // A name that promises audio means the content is broken; any other name, that it is not audio.
    juce::String describeUndecodable (const juce::File& file)
    {
        return AudioFileOpener::hasAudioFileExtension (file) ? "cannot be decoded: the file is corrupt or truncated"
                                                             : "unsupported format (Tonlark reads WAV, AIFF, FLAC, Ogg Vorbis and MP3)";
    }
} // namespace

AudioFileOpener::AudioFileOpener()
{
    formats.registerBasicFormats();
}

bool AudioFileOpener::hasAudioFileExtension (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave;bwf;aif;aiff;aifc;flac;ogg;oga;mp3");
}

OpenedAudioFile AudioFileOpener::open (const juce::File& file)
{
    if (file.isDirectory())
        return failure ("is a directory, not an audio file");

    if (! file.existsAsFile())
        return failure ("no such file");

    if (file.getSize() == 0)
        return failure ("the file is empty");

    auto stream = file.createInputStream();

    if (stream == nullptr)
        return failure ("cannot be opened for reading");

    // The decoders ask for a few kilobytes at a time; read in larger pieces,
    // or a long file costs tens of thousands of system calls.
    std::unique_ptr<juce::InputStream> buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), readBufferBytes, true);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (buffered)));

    if (reader != nullptr && reader->getFormatName() == mp3FormatName)
        return openMp3 (file, std::move (reader));

    if (reader == nullptr)
        return failure (describeUndecodable (file));

    if (const auto truncation = describeTruncation (*reader, file); truncation.isNotEmpty())
        return failure (truncation);

    return { std::move (reader), {} };
}

OpenedAudioFile AudioFileOpener::openMp3 (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader)
{
    const auto stream = file.createInputStream();
    const auto info = stream != nullptr ? readMp3StreamInfo (*stream) : Mp3StreamInfo {};

    if (! info.hasFrames)
        return failure (describeUndecodable (file));

    if (const auto truncation = describeMp3Truncation (info, file); truncation.isNotEmpty())
        return failure (truncation);

    // JUCE's decoder counts 1152 samples for every frame, also for the
    // 576-sample frames of low sample rates, and would add silence for the rest.
    juce::int64 start = 0;
    auto length = reader->lengthInSamples / 1152 * info.samplesPerFrame;

    // Without the encoder's silence at both ends the file lines up with the
    // audio it was made from: the same length, notes and beats at the same times.
    if (info.hasEncoderGap && info.announcedFrames > 0)
    {
        start = info.encoderDelaySamples + mp3DecoderDelaySamples;
        length = info.announcedFrames * info.samplesPerFrame - info.encoderDelaySamples - info.encoderPaddingSamples;
    }

    if (length <= 0 || (start == 0 && length == reader->lengthInSamples))
        return { std::move (reader), {} };

    return { std::make_unique<juce::AudioSubsectionReader> (reader.release(), start, length, true), {} };
}

} // namespace tonlark::analyze
