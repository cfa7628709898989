#include "Mp3StreamInfo.h"

#include <optional>

namespace tonlark::analyze
{

namespace
{
    constexpr int searchedBytes = 65536; // where the first frame may start, after the ID3v2 tag
    constexpr int longestFrameBytes = 1441; // 160 kbit/s at 8 kHz
    constexpr int framesInARow = 4;

    struct FrameHeader
    {
        int version = 1; // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
        int sampleRate = 0;
        bool mono = false;
        int lengthBytes = 0;
        int samplesPerFrame = 0;

        bool sameStreamAs (const FrameHeader& other) const
        {
            return version == other.version && sampleRate == other.sampleRate && mono == other.mono;
        }
    };

    int getBitrateKbps (int version, int index)
    {
        static constexpr int mpeg1[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
        static constexpr int mpeg2[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
        return version == 1 ? mpeg1[index] : mpeg2[index];
    }

    int getSampleRate (int version, int index)
    {
        static constexpr int rates[3] = { 44100, 48000, 32000 };
        return rates[index] / (version == 1 ? 1 : (version == 2 ? 2 : 4));
    }

    std::optional<FrameHeader> parseFrameHeader (const juce::uint8* bytes)
    {
        if (bytes[0] != 0xff || (bytes[1] & 0xe0) != 0xe0)
            return {};

        const auto versionBits = (bytes[1] >> 3) & 3;
        const auto layerBits = (bytes[1] >> 1) & 3;
        const auto bitrateIndex = bytes[2] >> 4;
        const auto rateIndex = (bytes[2] >> 2) & 3;

        // Layer III only: that is MP3 (layers I and II are other formats, and
        // accepting them lets too many binary files pass). No reserved values,
        // and no free bitrate, whose frame length the header does not tell.
        if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            return {};

        FrameHeader header;
        header.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 3);
        header.sampleRate = getSampleRate (header.version, rateIndex);
        header.mono = (bytes[3] >> 6) == 3;

        const auto bitsPerSecond = getBitrateKbps (header.version, bitrateIndex) * 1000;
        const auto padding = (bytes[2] >> 1) & 1;
        const auto halfFrame = header.version != 1; // MPEG-2 and 2.5 frames hold 576 samples
        header.samplesPerFrame = halfFrame ? 576 : 1152;
        header.lengthBytes = (halfFrame ? 72 : 144) * bitsPerSecond / header.sampleRate + padding;

        return header;
    }

    // An ID3v2 tag at the start (there may be more than one) holds no audio.
    juce::int64 skipId3v2Tags (juce::InputStream& stream)
    {
        juce::int64 offset = 0;

        for (;;)
        {
            juce::uint8 tag[10];
            stream.setPosition (offset);

            if (stream.read (tag, 10) != 10 || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3'
                || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
                return offset;

            const auto size = (tag[6] << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9];
            const auto hasFooter = (tag[5] & 0x10) != 0;
            offset += 10 + size + (hasFooter ? 10 : 0);
        }
    }

    juce::uint32 readBigEndian (const juce::uint8* bytes)
    {
        return (juce::uint32 (bytes[0]) << 24) | (juce::uint32 (bytes[1]) << 16) | (juce::uint32 (bytes[2]) << 8) | juce::uint32 (bytes[3]);
    }

    // The information frame an encoder writes first: "Xing" (variable bitrate)
    // or "Info" (constant), with the encoder's own tag after it.
    void readInformationFrame (const juce::uint8* frame, int available, const FrameHeader& header, Mp3StreamInfo& info)
    {
        const auto sideInfoBytes = header.version == 1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
        auto position = 4 + sideInfoBytes;

        if (position + 8 > available)
            return;

        const auto* tag = frame + position;

        if (! (std::memcmp (tag, "Xing", 4) == 0 || std::memcmp (tag, "Info", 4) == 0))
            return;

        const auto flags = readBigEndian (tag + 4);
        position += 8;

        auto readField = [&] (juce::uint32 flag, int size) -> juce::int64
        {
            if ((flags & flag) == 0 || position + size > available)
                return 0;

            const auto value = size == 4 ? readBigEndian (frame + position) : 0;
            position += size;
            return value;
        };

        info.announcedFrames = readField (1, 4);
        info.announcedBytes = readField (2, 4);
        readField (4, 100); // seek table
        readField (8, 4); // quality

        // The encoder's tag: 9 bytes of name, then 12 bits of delay and 12 of padding at byte 21.
        const auto* encoder = frame + position;

        if (position + 24 > available || ! (std::memcmp (encoder, "LAME", 4) == 0 || std::memcmp (encoder, "Lav", 3) == 0))
            return;

        info.hasEncoderGap = true;
        info.encoderDelaySamples = (encoder[21] << 4) | (encoder[22] >> 4);
        info.encoderPaddingSamples = ((encoder[22] & 0x0f) << 8) | encoder[23];
    }

    // Counts the frames that follow each other from `offset`; reaching the end
    // of the data exactly counts as a full row (a very short stream).
    bool startsRowOfFrames (const juce::MemoryBlock& data, int offset, bool dataReachesEnd)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const auto size = static_cast<int> (data.getSize());
        std::optional<FrameHeader> first;

        for (int count = 0; count < framesInARow; ++count)
        {
            if (dataReachesEnd && offset == size && count > 0)
                return true;

            if (offset + 4 > size)
                return false;

            const auto header = parseFrameHeader (bytes + offset);

            if (! header || (first && ! header->sameStreamAs (*first)))
                return false;

            if (! first)
                first = header;

            offset += header->lengthBytes;
        }

        return true;
    }
} // namespace

Mp3StreamInfo readMp3StreamInfo (juce::InputStream& stream)
{
    const auto originalPosition = stream.getPosition();
    const auto start = skipId3v2Tags (stream);
    Mp3StreamInfo info;

    juce::MemoryBlock data;
    stream.setPosition (start);
    stream.readIntoMemoryBlock (data, searchedBytes + framesInARow * longestFrameBytes);
    const auto dataReachesEnd = stream.isExhausted();
    stream.setPosition (originalPosition);

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto searchEnd = std::min (static_cast<int> (data.getSize()) - 4, searchedBytes);

    for (int offset = 0; offset < searchEnd; ++offset)
    {
        if (bytes[offset] != 0xff || ! startsRowOfFrames (data, offset, dataReachesEnd))
            continue;

        const auto header = *parseFrameHeader (bytes + offset);
        info.hasFrames = true;
        info.firstFrameOffset = start + offset;
        info.sampleRate = header.sampleRate;
        info.samplesPerFrame = header.samplesPerFrame;
        readInformationFrame (bytes + offset, std::min (header.lengthBytes, static_cast<int> (data.getSize()) - offset), header, info);
        break;
    }

    return info;
}

} // namespace tonlark::analyze
