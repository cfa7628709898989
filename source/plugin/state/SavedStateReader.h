#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads a saved state: JUCE's binary XML container holding one "TonlarkState"
// element of attributes, as the processor writes it.
//
// A saved state is a file a user can load from anywhere, a host's project or a
// settings file that may be damaged on disk, so this does not hand the text to
// a general XML parser (JUCE 7's loops for ever on some malformed documents).
// It accepts exactly the grammar a state is written in and refuses the rest:
//
//     [ "<?xml" declaration "?>" ] "<TonlarkState" { name "=" quoted value } ( "/>" | "></TonlarkState>" )
//
// with white space between the parts, ASCII only, no comments, entities,
// children or text. The work is one pass over at most maxSavedStateBytes.
namespace SavedStateReader
{
// A state with every attribute is about 1.3 kB; anything above this is refused
// unread.
constexpr int maxSavedStateBytes = 64 * 1024;

// The element, or nullptr when the bytes are not a saved state. When an
// attribute appears twice the first one counts, as with JUCE's parser.
std::unique_ptr<juce::XmlElement> readStateElement (const void* data, int sizeInBytes);

// The same for the text inside the container.
std::unique_ptr<juce::XmlElement> parseStateText (const char* text, size_t length);
} // namespace SavedStateReader
