#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

// The preferences are saved as one element of integer attributes inside JUCE's
// binary XML container. A saved state is a file a user can load from anywhere,
// so reading it treats every byte as untrusted.

namespace
{
const char* const stateTag = "TonlarkState";

// The older form of the locked tempo, in tenths of BPM. Read, never written.
const char* const lockedBpmTenthsAttribute = "tempoLockedBpmTenthsPreference";

constexpr std::uint32_t binaryXmlMagic = 0x21324356; // JUCE's binary XML container
constexpr int binaryXmlHeaderBytes = 8;

// A saved state is a single element. Any document with more tags than this is
// not ours; the cap also bounds the recursion of the XML parser.
constexpr int maxMarkupTags = 64;

// Reads an attribute the way JUCE's getIntValue does (leading white space, an
// optional minus, then decimal digits up to the first other character; text
// that is not a number reads as 0), except that values beyond the int range
// saturate instead of wrapping around, so a huge value lands on the far end of
// its clamp range rather than on an arbitrary number.
std::int64_t parseSaturatedInt (const juce::String& text) noexcept
{
    constexpr std::int64_t limit = std::numeric_limits<int>::max() + std::int64_t { 1 };

    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (negative)
        ++p;

    std::int64_t magnitude = 0;

    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        magnitude = std::min (limit, magnitude * 10 + static_cast<std::int64_t> (c - '0'));

    return negative ? -magnitude : magnitude;
}

int clampToRange (std::int64_t value, int lowest, int highest) noexcept
{
    return static_cast<int> (std::clamp (value, static_cast<std::int64_t> (lowest), static_cast<std::int64_t> (highest)));
}

class StateReader
{
public:
    explicit StateReader (const juce::XmlElement& stateElement) : xml (stateElement) {}

    bool has (const char* name) const { return xml.hasAttribute (name); }

    std::int64_t getInt (const char* name, int defaultValue) const
    {
        if (xml.hasAttribute (name))
            return parseSaturatedInt (xml.getStringAttribute (name));

        return defaultValue;
    }

    int getClampedInt (const char* name, int defaultValue, int lowest, int highest) const
    {
        return clampToRange (getInt (name, defaultValue), lowest, highest);
    }

    bool getBool (const char* name, bool defaultValue) const
    {
        return xml.getBoolAttribute (name, defaultValue);
    }

private:
    const juce::XmlElement& xml;
};

// Only a document that is plainly a single small element reaches the parser:
// no declarations, comments or DTDs (whose entities the parser would expand),
// a bounded number of tags, so nested junk cannot exhaust the stack, and a
// closed last tag. JUCE's parser accepts an element cut off in the middle of
// its attributes, which would load a truncated file as a partial state.
bool looksLikeStateDocument (const juce::String& text)
{
    int tags = 0;
    juce::juce_wchar lastVisible = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '<' && (*p == '!' || ++tags > maxMarkupTags))
            return false;

        if (! juce::CharacterFunctions::isWhitespace (c))
            lastVisible = c;
    }

    return tags > 0 && lastVisible == '>';
}

std::uint32_t readLittleEndian32 (const char* bytes) noexcept
{
    std::uint32_t value = 0;
    std::memcpy (&value, bytes, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}

// The text of a binary XML container, decoded exactly as getXmlFromBinary
// decodes it. Empty when the block is not such a container or not ASCII.
juce::String getContainerText (const juce::MemoryBlock& block, int sizeInBytes)
{
    if (sizeInBytes <= binaryXmlHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (block.getData());

    if (readLittleEndian32 (bytes) != binaryXmlMagic)
        return {};

    const auto declaredLength = static_cast<int> (readLittleEndian32 (bytes + 4));

    if (declaredLength <= 0)
        return {};

    const auto* text = bytes + binaryXmlHeaderBytes;
    const auto length = std::min (sizeInBytes - binaryXmlHeaderBytes, declaredLength);

    // A saved state is plain ASCII. JUCE's UTF-8 handling can run past the end
    // of a string built from malformed sequences, so nothing else is decoded.
    for (int i = 0; i < length && text[i] != 0; ++i)
        if (static_cast<unsigned char> (text[i]) >= 0x80)
            return {};

    return juce::String::fromUTF8 (text, length);
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes)
        return {};

    // JUCE's UTF-8 decoder peeks past a character cut off at the end of the
    // text, so the parser works on a copy with a zeroed tail.
    constexpr size_t zeroTailBytes = 8;
    juce::MemoryBlock block (static_cast<size_t> (sizeInBytes) + zeroTailBytes, true);
    block.copyFrom (data, 0, static_cast<size_t> (sizeInBytes));

    if (! looksLikeStateDocument (getContainerText (block, sizeInBytes)))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (block.getData(), sizeInBytes);
}
} // namespace

//==============================================================================
void TonlarkAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);

    xml.setAttribute ("tempoTapAssignmentType", tapAssignment.type);
    xml.setAttribute ("tempoTapQwertyKeyCode", tapAssignment.keyCode);
    xml.setAttribute ("referencePitchTenthsHz", referencePitchTenths);
    xml.setAttribute ("alwaysOnTopPreference", alwaysOnTop ? 1 : 0);
    xml.setAttribute ("compactModePreference", compactMode ? 1 : 0);
    xml.setAttribute ("miniModePreference", miniMode ? 1 : 0);
    xml.setAttribute ("editorDisplayModePreference", editorDisplayMode);
    xml.setAttribute ("tunerDisplayModePreference", tunerDisplayMode);
    xml.setAttribute ("tunerSecondaryViewPreference", tunerSecondaryView ? 1 : 0);
    xml.setAttribute ("tunerAnalysisEnabledPreference", tunerAnalysisEnabled ? 1 : 0);
    xml.setAttribute ("correlationMeterPreference", correlationMeter ? 1 : 0);
    xml.setAttribute ("tempoAnalysisEnabledPreference", tempoAnalysisEnabled ? 1 : 0);
    xml.setAttribute ("tempoFlashEnabledPreference", tempoFlashEnabled ? 1 : 0);
    xml.setAttribute ("tempoLockPreference", tempoLock ? 1 : 0);
    xml.setAttribute ("tempoLockedBpmHundredthsPreference", lockedBpmHundredths);
    xml.setAttribute ("tempoTapQuantizePreference", tapQuantize ? 1 : 0);
    xml.setAttribute ("tempoTapQuantizeResolutionPreference", tapQuantizeResolution);
    xml.setAttribute ("tempoTapSubdivisionPreference", tapSubdivision);
    xml.setAttribute ("tempoAnalysisGainControlPreference", tempoAnalysisGainControl ? 1 : 0);
    xml.setAttribute ("tempoAnalysisLowCutEnabledPreference", lowCutEnabled ? 1 : 0);
    xml.setAttribute ("tempoAnalysisLowCutHzPreference", lowCutFrequency);
    xml.setAttribute ("tempoAnalysisHighCutEnabledPreference", highCutEnabled ? 1 : 0);
    xml.setAttribute ("tempoAnalysisHighCutHzPreference", highCutFrequency);
    xml.setAttribute ("tempoSpectralLiftPreference", spectralLiftEnabled ? 1 : 0);
    xml.setAttribute ("tempoSpectralLiftOctavePreference", spectralLiftOctaves);
    xml.setAttribute ("tempoSpectralLiftWeightPermillePreference", spectralLiftWeightPermille);
    xml.setAttribute ("sectionExpansionPreference", sectionExpansionMask);
    xml.setAttribute ("fullEditorUiScalePreference", uiScaleFull);
    xml.setAttribute ("miniEditorUiScalePreference", uiScaleMini);

    copyXmlToBinary (xml, destData);
}

void TonlarkAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    // The tag is compared exactly: hasTagName() ignores case.
    if (xml == nullptr || xml->getTagName() != stateTag)
        return;

    const StateReader state (*xml);

    const auto tapType = state.getInt ("tempoTapAssignmentType", TempoTapAssignment::none);
    const auto tapKey = state.getInt ("tempoTapQwertyKeyCode", 0);

    if (tapType == TempoTapAssignment::qwertyKey && tapKey > 0)
        tapAssignment = { TempoTapAssignment::qwertyKey, clampToRange (tapKey, 1, std::numeric_limits<int>::max()) };
    else
        tapAssignment = {};

    referencePitchTenths = state.getClampedInt ("referencePitchTenthsHz", 4400, 4300, 4500);
    alwaysOnTop = state.getBool ("alwaysOnTopPreference", false);
    compactMode = state.getBool ("compactModePreference", false);
    miniMode = state.getBool ("miniModePreference", false);
    editorDisplayMode = state.getClampedInt ("editorDisplayModePreference", 0, 0, 2);
    tunerDisplayMode = state.getInt ("tunerDisplayModePreference", 0) > 0 ? 1 : 0;
    tunerSecondaryView = state.getBool ("tunerSecondaryViewPreference", true);
    tunerAnalysisEnabled = state.getBool ("tunerAnalysisEnabledPreference", true);
    correlationMeter = state.getBool ("correlationMeterPreference", true);
    tempoAnalysisEnabled = state.getBool ("tempoAnalysisEnabledPreference", true);
    tempoFlashEnabled = state.getBool ("tempoFlashEnabledPreference", false);

    // A saved lock keeps its flag even when the tempo is 0; the editor decides
    // what an empty lock means.
    tempoLock = state.getBool ("tempoLockPreference", false);
    const auto lockedHundredths = state.has ("tempoLockedBpmHundredthsPreference")
                                      ? state.getInt ("tempoLockedBpmHundredthsPreference", 0)
                                      : state.getInt (lockedBpmTenthsAttribute, 0) * 10;
    lockedBpmHundredths = clampToRange (lockedHundredths, 0, 40000);

    tapQuantize = state.getBool ("tempoTapQuantizePreference", false);
    tapQuantizeResolution = state.getClampedInt ("tempoTapQuantizeResolutionPreference", 0, 0, 2);
    tapSubdivision = state.getClampedInt ("tempoTapSubdivisionPreference", 0, 0, 2);
    tempoAnalysisGainControl = state.getBool ("tempoAnalysisGainControlPreference", true);
    pushSectionEnablesToEngine();

    lowCutEnabled = state.getBool ("tempoAnalysisLowCutEnabledPreference", false);
    lowCutFrequency = state.getClampedInt ("tempoAnalysisLowCutHzPreference", 30, 20, 200);
    highCutEnabled = state.getBool ("tempoAnalysisHighCutEnabledPreference", false);
    highCutFrequency = state.getClampedInt ("tempoAnalysisHighCutHzPreference", 10000, 2000, 20000);
    pushFilterSettingsToEngine();

    spectralLiftEnabled = state.getBool ("tempoSpectralLiftPreference", false);
    spectralLiftOctaves = state.getInt ("tempoSpectralLiftOctavePreference", 2) >= 2 ? 2 : 1;
    spectralLiftWeightPermille = state.getClampedInt ("tempoSpectralLiftWeightPermillePreference", 180, 0, 500);
    pushSpectralLiftToEngine();

    sectionExpansionMask = state.getClampedInt ("sectionExpansionPreference", 15, 0, 15);
    uiScaleFull = state.getClampedInt ("fullEditorUiScalePreference", 100, 75, 200);
    uiScaleMini = state.getClampedInt ("miniEditorUiScalePreference", 100, 75, 200);
}
