#pragma once

#include <juce_core/juce_core.h>

namespace tonlark::analyze
{

// What the first frames of an MP3 stream say about it. JUCE's decoder accepts
// almost any binary file as MP3 (it only looks for one frame header), so a
// stream counts as MP3 here only when several frame headers follow each other
// exactly. The encoder's information frame, when there is one, announces the
// stream's size and the silence the encoder added at both ends.
struct Mp3StreamInfo
{
    bool hasFrames = false; // consecutive frame headers were found
    juce::int64 firstFrameOffset = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;

    juce::int64 announcedFrames = 0; // audio frames, 0 when not announced
    juce::int64 announcedBytes = 0; // from the first frame on, 0 when not announced

    bool hasEncoderGap = false;
    int encoderDelaySamples = 0;
    int encoderPaddingSamples = 0;
};

// Reads the start of the stream (after an ID3v2 tag) and leaves its position where it was.
Mp3StreamInfo readMp3StreamInfo (juce::InputStream& stream);

} // namespace tonlark::analyze
