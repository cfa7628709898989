#include "plugin/state/SavedStateReader.h"

#include "plugin/state/TonlarkPreferences.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint32_t binaryXmlMagic = 0x21324356; // JUCE's binary XML container
constexpr int binaryXmlHeaderBytes = 8;

std::uint32_t readLittleEndian32 (const char* bytes) noexcept
{
    std::uint32_t value = 0;
    std::memcpy (&value, bytes, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == '.' || c == ':';
}

// Plain printable ASCII; markup and entity characters have no place in an
// integer attribute.
bool isValueCharacter (char c, char quote) noexcept
{
    return c >= ' ' && c <= '~' && c != quote && c != '<' && c != '>' && c != '&';
}

// A cursor over the text that never reads past its end.
class Scanner
{
public:
    Scanner (const char* textToRead, size_t length) noexcept
        : p (textToRead)
        , end (textToRead + length)
    {
    }

    bool atEnd() const noexcept { return p == end; }
    char peek() const noexcept { return p < end ? *p : '\0'; }

    bool skipSpace() noexcept
    {
        const auto* start = p;

        while (p < end && isSpace (*p))
            ++p;

        return p != start;
    }

    bool take (const char* literal) noexcept
    {
        const auto length = std::strlen (literal);

        if (static_cast<size_t> (end - p) < length || std::memcmp (p, literal, length) != 0)
            return false;

        p += length;
        return true;
    }

    struct Span
    {
        const char* start;
        size_t length;
    };

    // The run of characters the predicate accepts, from here on.
    template <typename Predicate>
    Span takeWhile (Predicate accepts) noexcept
    {
        const auto* start = p;

        while (p < end && accepts (*p))
            ++p;

        return { start, static_cast<size_t> (p - start) };
    }

    // The XML declaration, if there is one: "<?xml", then anything but markup, then "?>".
    bool skipDeclaration() noexcept
    {
        if (! take ("<?xml"))
            return true;

        if (! isSpace (peek()))
            return false;

        for (; p + 1 < end; ++p)
        {
            if (*p == '<' || *p == '>')
                return false;

            if (*p == '?' && p[1] == '>')
            {
                p += 2;
                return true;
            }
        }

        return false;
    }

private:
    const char* p;
    const char* end;
};

bool readAttribute (Scanner& in, juce::XmlElement& element)
{
    const auto name = in.takeWhile (isNameCharacter);

    if (name.length == 0)
        return false;

    in.skipSpace();

    if (! in.take ("="))
        return false;

    in.skipSpace();
    const auto quote = in.peek();

    if (quote != '"' && quote != '\'')
        return false;

    in.take (quote == '"' ? "\"" : "'");
    const auto value = in.takeWhile ([quote] (char c)
                                     { return isValueCharacter (c, quote); });

    if (! in.take (quote == '"' ? "\"" : "'"))
        return false;

    // Attributes the application never wrote are read past and dropped, so a
    // state stuffed with made-up names costs no more than a plain one.
    if (const auto* known = TonlarkPreferences::findKnownAttribute (name.start, name.length))
        if (! element.hasAttribute (known))
            element.setAttribute (known, juce::String (value.start, value.length));

    return true;
}

bool readElementEnd (Scanner& in)
{
    if (in.take ("/>"))
        return true;

    if (! in.take (">"))
        return false;

    in.skipSpace();

    if (! in.take ("</") || ! in.take (TonlarkPreferences::stateTag))
        return false;

    in.skipSpace();
    return in.take (">");
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> SavedStateReader::parseStateText (const char* text, size_t length)
{
    if (text == nullptr || length > static_cast<size_t> (maxSavedStateBytes))
        return {};

    Scanner in (text, length);
    in.skipSpace();

    if (! in.skipDeclaration())
        return {};

    in.skipSpace();

    if (! in.take ("<") || ! in.take (TonlarkPreferences::stateTag))
        return {};

    auto element = std::make_unique<juce::XmlElement> (TonlarkPreferences::stateTag);

    for (;;)
    {
        const auto separated = in.skipSpace();
        const auto next = in.peek();

        if (next == '/' || next == '>')
            break;

        // Attributes are separated from the tag name and from each other by white space.
        if (! separated || ! readAttribute (in, *element))
            return {};
    }

    if (! readElementEnd (in))
        return {};

    in.skipSpace();

    if (! in.atEnd())
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> SavedStateReader::readStateElement (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes || sizeInBytes > maxSavedStateBytes + binaryXmlHeaderBytes + 1)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (readLittleEndian32 (bytes) != binaryXmlMagic)
        return {};

    // The declared length may be shorter than the block (the writer adds a
    // terminating zero) or, in a damaged file, longer: the shorter one counts,
    // and the text ends at the first zero byte. JUCE reads the length as a
    // signed int and refuses one that is not positive; so does this.
    const auto declaredLength = static_cast<std::int64_t> (static_cast<std::int32_t> (readLittleEndian32 (bytes + 4)));

    if (declaredLength <= 0)
        return {};

    const auto available = static_cast<std::int64_t> (sizeInBytes - binaryXmlHeaderBytes);
    const auto* text = bytes + binaryXmlHeaderBytes;
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, static_cast<size_t> (std::min (declaredLength, available))));
    const auto length = terminator != nullptr ? static_cast<size_t> (terminator - text)
                                              : static_cast<size_t> (std::min (declaredLength, available));

    return parseStateText (text, length);
}
