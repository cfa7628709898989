// Saving and restoring the processor's preferences.
#include "plugin/PluginProcessor.h"
#include "plugin/state/SavedStateReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
// Names in the exact order they are expected in the saved element. SavesEveryAttributeInOrder
// checks the count first and then each name by its index, so an attribute added to the saved state
// needs an entry here at the matching position, not just somewhere in the list.
const char* const savedAttributeOrder[] = {
    "tempoTapAssignmentType",
    "tempoTapQwertyKeyCode",
    "referencePitchTenthsHz",
    "alwaysOnTopPreference",
    "compactModePreference",
    "miniModePreference",
    "editorDisplayModePreference",
    "tunerDisplayModePreference",
    "tunerSecondaryViewPreference",
    "tunerAnalysisEnabledPreference",
    "correlationMeterPreference",
    "tempoAnalysisEnabledPreference",
    "tempoFlashEnabledPreference",
    "tempoLockPreference",
    "tempoLockedBpmHundredthsPreference",
    "tempoTapQuantizePreference",
    "tempoTapQuantizeResolutionPreference",
    "tempoTapSubdivisionPreference",
    "tempoAnalysisGainControlPreference",
    "tempoAnalysisLowCutEnabledPreference",
    "tempoAnalysisLowCutHzPreference",
    "tempoAnalysisHighCutEnabledPreference",
    "tempoAnalysisHighCutHzPreference",
    "tempoSpectralLiftPreference",
    "tempoSpectralLiftOctavePreference",
    "tempoSpectralLiftWeightPermillePreference",
    "sectionExpansionPreference",
    "fullEditorUiScalePreference",
    "miniEditorUiScalePreference",
    "tempoPreferredRangeMinBpmPreference",
    "tempoPreferredRangeMaxBpmPreference",
    "syncOutModePreference",
};

// Starting point for the tests that must tell a loaded value from a leftover one. Values have to
// differ from the defaults and also lie inside the limits a load applies, or a round trip could
// not return them: 432.5 Hz is away from the default 440 and within 430..450.
// ATruncatedStateIsIgnoredOrLoadedWhole prepares separate processors with this and compares their
// saved bytes, so the result must be the same on each call.
void setEveryPreferenceToNonDefault (TonlarkAudioProcessor& p)
{
    p.setTempoTapQwertyAssignment ('k');
    p.setReferencePitchHz (432.5f);
    p.setAlwaysOnTopPreference (true);
    p.setCompactModePreference (true);
    p.setMiniModePreference (true);
    p.setEditorDisplayModePreference (2);
    p.setTunerDisplayModePreference (1);
    p.setTunerSecondaryViewPreference (false);
    p.setTunerAnalysisEnabledPreference (false);
    p.setCorrelationMeterPreference (false);
    p.setTempoAnalysisEnabledPreference (false);
    p.setTempoFlashEnabledPreference (true);
    // The locked tempo is saved in hundredths of a BPM, so 123.45 becomes 12345 and uses both
    // decimals; a value such as 120.5 would not show a loss of the last digit.
    p.setTempoLockPreference (true, 123.45f);
    p.setTempoTapQuantizePreference (true, 2);
    p.setTempoTapSubdivisionPreference (1);
    p.setTempoAnalysisGainControlPreference (false);
    p.setTempoAnalysisFilterPreference (true, 55.0f, true, 8000.0f);
    // The weight is saved in permille, so 0.25 becomes 250, against a default of 180. Octave 1
    // differs from the default 2.
    p.setTempoSpectralLiftPreference (true, 1, 0.25f);
    p.setSectionExpansionPreference (5);
    // The flag picks one of two scales that are stored separately. They get different values, 150
    // and 80, so that swapping them in a save or load is noticed.
    p.setEditorUiScalePreference (false, 150);
    p.setEditorUiScalePreference (true, 80);
    // Already ordered and within 30..300, so the band is stored as given instead of being swapped,
    // clamped or turned into automatic.
    p.setTempoPreferredRangePreference (100, 200);
    p.setSyncOutModePreference (SyncOutMode::midiClock);
}

// The returned bytes double as a snapshot: tests compare two blocks with == to show that nothing
// in the saved state changed, without going through the getters one by one.
juce::MemoryBlock saveState (TonlarkAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Reads the blob back with JUCE's own container and XML parser, not with SavedStateReader, so what
// was saved is judged independently of the reader used for loading. The result is null if the blob
// does not parse, so callers assert on it before using it.
std::unique_ptr<juce::XmlElement> savedXml (TonlarkAudioProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// JUCE writes the container here, so the header and length are consistent with the text. Tests
// that need a wrong header patch the bytes of the result afterwards.
juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// The text passes through JUCE's parser and is written out again, so its original layout is lost
// and only well-formed XML gets through. Malformed text gives an empty block, not an error. Use
// rawContainer when the exact bytes matter.
juce::MemoryBlock blobFromXmlText (const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    return xml != nullptr ? blobFromXml (*xml) : juce::MemoryBlock {};
}

// The binary container around arbitrary bytes, laid out as the processor writes it.
juce::MemoryBlock rawContainer (const void* payload, size_t size)
{
    juce::MemoryBlock block;
    {
        // The inner scope is needed: the stream grows the block ahead of what is written and trims
        // it to the real size only when it is destroyed. Returning the block while the stream is
        // alive could hand out extra bytes at the end.
        juce::MemoryOutputStream out (block, false);
        // writeInt stores the low byte first, so this number lands in memory as the characters
        // VC2!, the same four bytes that the "header only" case spells out.
        out.writeInt (0x21324356);
        // The length counts the payload only, not the eight header bytes or the closing zero. For
        // the 15 characters of <TonlarkState/> it is 15, and the whole block is 4 + 4 + 15 + 1 =
        // 24 bytes.
        out.writeInt (static_cast<int> (size));
        out.write (payload, size);
        out.writeByte (0);
    }
    return block;
}

// Convenience overload for plain text. Payloads that are not valid UTF-8, or that are already held
// in a std::string, use the pointer and size overload, which copies the bytes without a conversion
// through juce::String.
juce::MemoryBlock rawContainer (const juce::String& text)
{
    return rawContainer (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Passes the block's real size, so the length declared inside the container can disagree with it.
// Calls with a null pointer or a negative size cannot be made through this helper and go to
// setStateInformation directly.
void load (TonlarkAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Compares through the getters, with EXPECT rather than ASSERT, so one run lists all the differing
// preferences instead of stopping at the first. Two processors that share the same wrong value
// still count as equal, which is why callers add checks against literal numbers.
void expectSamePreferences (TonlarkAudioProcessor& a, TonlarkAudioProcessor& b)
{
    EXPECT_EQ (a.getTempoTapAssignment().type, b.getTempoTapAssignment().type);
    EXPECT_EQ (a.getTempoTapAssignment().keyCode, b.getTempoTapAssignment().keyCode);
    EXPECT_EQ (a.getReferencePitchTenths(), b.getReferencePitchTenths());
    // The float getters are compared as well as the whole numbers behind them, so a fault in the
    // conversion back from tenths, hundredths or permille is not hidden by equal integers.
    EXPECT_FLOAT_EQ (a.getReferencePitchHz(), b.getReferencePitchHz());
    EXPECT_EQ (a.getAlwaysOnTopPreference(), b.getAlwaysOnTopPreference());
    EXPECT_EQ (a.getCompactModePreference(), b.getCompactModePreference());
    EXPECT_EQ (a.getMiniModePreference(), b.getMiniModePreference());
    EXPECT_EQ (a.getEditorDisplayModePreference(), b.getEditorDisplayModePreference());
    EXPECT_EQ (a.getTunerDisplayModePreference(), b.getTunerDisplayModePreference());
    EXPECT_EQ (a.getTunerSecondaryViewPreference(), b.getTunerSecondaryViewPreference());
    EXPECT_EQ (a.getTunerAnalysisEnabledPreference(), b.getTunerAnalysisEnabledPreference());
    EXPECT_EQ (a.getCorrelationMeterPreference(), b.getCorrelationMeterPreference());
    EXPECT_EQ (a.getTempoAnalysisEnabledPreference(), b.getTempoAnalysisEnabledPreference());
    EXPECT_EQ (a.getTempoFlashEnabledPreference(), b.getTempoFlashEnabledPreference());
    EXPECT_EQ (a.getTempoLockPreference(), b.getTempoLockPreference());
    EXPECT_EQ (a.getTempoLockedBpmHundredths(), b.getTempoLockedBpmHundredths());
    EXPECT_FLOAT_EQ (a.getTempoLockedBpmPreference(), b.getTempoLockedBpmPreference());
    EXPECT_EQ (a.getTempoTapQuantizePreference(), b.getTempoTapQuantizePreference());
    EXPECT_EQ (a.getTempoTapQuantizeResolutionPreference(), b.getTempoTapQuantizeResolutionPreference());
    EXPECT_EQ (a.getTempoTapSubdivisionPreference(), b.getTempoTapSubdivisionPreference());
    EXPECT_EQ (a.getTempoAnalysisGainControlPreference(), b.getTempoAnalysisGainControlPreference());
    EXPECT_EQ (a.getTempoAnalysisLowCutEnabledPreference(), b.getTempoAnalysisLowCutEnabledPreference());
    EXPECT_FLOAT_EQ (a.getTempoAnalysisLowCutHzPreference(), b.getTempoAnalysisLowCutHzPreference());
    EXPECT_EQ (a.getTempoAnalysisHighCutEnabledPreference(), b.getTempoAnalysisHighCutEnabledPreference());
    EXPECT_FLOAT_EQ (a.getTempoAnalysisHighCutHzPreference(), b.getTempoAnalysisHighCutHzPreference());
    EXPECT_EQ (a.getTempoSpectralLiftPreference(), b.getTempoSpectralLiftPreference());
    EXPECT_EQ (a.getTempoSpectralLiftOctavePreference(), b.getTempoSpectralLiftOctavePreference());
    EXPECT_FLOAT_EQ (a.getTempoSpectralLiftWeightPreference(), b.getTempoSpectralLiftWeightPreference());
    EXPECT_EQ (a.getSectionExpansionPreference(), b.getSectionExpansionPreference());
    EXPECT_EQ (a.getEditorUiScalePreference (false), b.getEditorUiScalePreference (false));
    EXPECT_EQ (a.getEditorUiScalePreference (true), b.getEditorUiScalePreference (true));
    EXPECT_EQ (a.getTempoPreferredRangeMinBpmPreference(), b.getTempoPreferredRangeMinBpmPreference());
    EXPECT_EQ (a.getTempoPreferredRangeMaxBpmPreference(), b.getTempoPreferredRangeMaxBpmPreference());
}

// The engine must run with the processor's stored settings after a load.
void expectEngineMatches (TonlarkAudioProcessor& p)
{
    // The engine holds its own copy of these settings, so correct getters on the processor do not
    // prove that a load or a setter has passed the values on. Each line pairs an engine value with
    // the preference it comes from.
    auto& engine = p.getAnalysisEngine();
    EXPECT_EQ (engine.isTunerEnabled(), p.getTunerAnalysisEnabledPreference());
    EXPECT_EQ (engine.isTempoEnabled(), p.getTempoAnalysisEnabledPreference());
    EXPECT_EQ (engine.isCorrelationEnabled(), p.getCorrelationMeterPreference());
    EXPECT_EQ (engine.isLowCutEnabled(), p.getTempoAnalysisLowCutEnabledPreference());
    // The engine reports whole Hz as an int while the preference getter returns a float, so the
    // float is cut to an int before comparing.
    EXPECT_EQ (engine.getLowCutHz(), static_cast<int> (p.getTempoAnalysisLowCutHzPreference()));
    EXPECT_EQ (engine.isHighCutEnabled(), p.getTempoAnalysisHighCutEnabledPreference());
    EXPECT_EQ (engine.getHighCutHz(), static_cast<int> (p.getTempoAnalysisHighCutHzPreference()));
    EXPECT_EQ (engine.isSpectralLiftEnabled(), p.getTempoSpectralLiftPreference());
    EXPECT_EQ (engine.getSpectralLiftOctaves(), p.getTempoSpectralLiftOctavePreference());
    EXPECT_EQ (engine.getSpectralLiftWeightPermille(), p.getTempoSpectralLiftWeightPermille());
    // The stored pair is converted with fromBpm instead of being compared field by field, because
    // 0 and 0 stands for the automatic range and not for a band from 0 to 0 BPM.
    EXPECT_EQ (engine.getPreferredTempoRange(),
               tonlark::PreferredTempoRange::fromBpm (p.getTempoPreferredRangeMinBpmPreference(), p.getTempoPreferredRangeMaxBpmPreference()));
}

// A processor that starts away from every default, so a load that forgets a
// field or merges instead of replacing shows up.
class StateTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so this runs every time and changes
    // made by one test do not reach the next.
    void SetUp() override { setEveryPreferenceToNonDefault (processor); }

    TonlarkAudioProcessor processor;
};
} // namespace

//==============================================================================
TEST_F (StateTest, RoundTripRestoresEveryPreference)
{
    // Starts with the defaults, while the source holds none of the values checked below at their
    // default, so a field that the save or the load skips stays visibly different.
    TonlarkAudioProcessor restored;
    load (restored, saveState (processor));

    expectSamePreferences (processor, restored);
    expectEngineMatches (restored);
    // Literal numbers guard against a fault that changes both processors in the same way, which
    // the pairwise comparison above cannot see. 432.5 Hz is 4325 tenths, 123.45 BPM is 12345
    // hundredths and a weight of 0.25 is 250 permille.
    EXPECT_EQ (restored.getReferencePitchTenths(), 4325);
    EXPECT_EQ (restored.getTempoLockedBpmHundredths(), 12345);
    EXPECT_EQ (restored.getTempoSpectralLiftWeightPermille(), 250);
    EXPECT_EQ (restored.getTempoTapAssignment().keyCode, 'k');
    EXPECT_EQ (restored.getTempoPreferredRangeMinBpmPreference(), 100);
    EXPECT_EQ (restored.getTempoPreferredRangeMaxBpmPreference(), 200);
    EXPECT_EQ (restored.getAnalysisEngine().getPreferredTempoRange(), (tonlark::PreferredTempoRange { 100.0, 200.0 }));
}

TEST_F (StateTest, SavesEveryAttributeInOrder)
{
    const auto xml = savedXml (processor);
    // Has to be an ASSERT, since the lines below dereference the pointer.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TonlarkState");
    // Also an ASSERT: the loop runs to the element's attribute count and uses the same index on
    // savedAttributeOrder, so a longer element would read past the end of the array.
    ASSERT_EQ (xml->getNumAttributes(), static_cast<int> (std::size (savedAttributeOrder)));

    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), savedAttributeOrder[i]);
        const auto value = xml->getAttributeValue (i);
        // Turns the text into an int and back, which returns the same text only for a plain
        // decimal integer. "1205" survives, while "120.5" would come back as "120" and "true" as
        // "0". Booleans must therefore be saved as 0 or 1.
        EXPECT_EQ (value, juce::String (value.getIntValue())) << "not a plain integer: " << savedAttributeOrder[i];
    }

    EXPECT_EQ (xml->getIntAttribute ("tempoLockedBpmHundredthsPreference"), 12345);
    EXPECT_EQ (xml->getIntAttribute ("tunerSecondaryViewPreference"), 0);
    EXPECT_EQ (xml->getIntAttribute ("alwaysOnTopPreference"), 1);
}

TEST_F (StateTest, AnEmptyElementYieldsEveryDefault)
{
    // The element is valid but holds no attributes. Since the processor starts away from the
    // defaults, this shows that a missing attribute resets its preference instead of leaving the
    // current value in place.
    load (processor, blobFromXmlText ("<TonlarkState/>"));

    TonlarkAudioProcessor fresh;
    expectSamePreferences (processor, fresh);
    expectEngineMatches (processor);

    // The comparison with a fresh processor passes whatever the defaults are, so these lines pin
    // the actual values. A changed default also changes how saved states that lack the attribute
    // will load, and should fail here first.
    EXPECT_EQ (processor.getTempoTapAssignment().type, TempoTapAssignment::none);
    EXPECT_FLOAT_EQ (processor.getReferencePitchHz(), 440.0f);
    EXPECT_TRUE (processor.getTunerAnalysisEnabledPreference());
    EXPECT_TRUE (processor.getTempoAnalysisEnabledPreference());
    EXPECT_TRUE (processor.getCorrelationMeterPreference());
    EXPECT_TRUE (processor.getTunerSecondaryViewPreference());
    EXPECT_TRUE (processor.getTempoAnalysisGainControlPreference());
    EXPECT_EQ (processor.getTempoAnalysisLowCutHzPreference(), 30.0f);
    EXPECT_EQ (processor.getTempoAnalysisHighCutHzPreference(), 10000.0f);
    EXPECT_EQ (processor.getTempoSpectralLiftOctavePreference(), 2);
    EXPECT_EQ (processor.getTempoSpectralLiftWeightPermille(), 180);
    EXPECT_EQ (processor.getSectionExpansionPreference(), 15);
    EXPECT_EQ (processor.getEditorUiScalePreference (false), 100);
    EXPECT_EQ (processor.getEditorUiScalePreference (true), 100);
    EXPECT_EQ (processor.getTempoPreferredRangeMinBpmPreference(), 0);
    EXPECT_EQ (processor.getTempoPreferredRangeMaxBpmPreference(), 0);
    // The stored 0 and 0 must reach the engine as the automatic range and not as limits.
    EXPECT_TRUE (processor.getAnalysisEngine().getPreferredTempoRange().isAutomatic());
}

// A state saved before the tempo range existed loads everything it holds and
// leaves the choice of tempo to the detector, as it was then.
TEST_F (StateTest, AStateFromBeforeTheTempoRangeLoadsWithoutOne)
{
    juce::MemoryBlock old;
    juce::File (TONLARK_STATE_CORPUS_DIR).getChildFile ("every-preference-changed.state").loadFileAsData (old);
    // A file that cannot be read leaves the block empty, so this reports a missing fixture or a
    // wrong TONLARK_STATE_CORPUS_DIR instead of letting the preference checks fail for an unclear
    // reason.
    ASSERT_FALSE (old.isEmpty());
    ASSERT_FALSE (old.toString().contains ("tempoPreferredRange")) << "the fixture is from before the range";
    load (processor, old);

    EXPECT_EQ (processor.getReferencePitchTenths(), 4325) << "the rest of the state is loaded";
    // SetUp stored 100 and 200, so the zeros show that the load replaced the band even though the
    // state does not mention it.
    EXPECT_EQ (processor.getTempoPreferredRangeMinBpmPreference(), 0);
    EXPECT_EQ (processor.getTempoPreferredRangeMaxBpmPreference(), 0);
    expectEngineMatches (processor);
}

// The processor's setter keeps the band as a load does: whole BPM, ordered,
// within 30..300, or 0 and 0 for automatic.
TEST (TempoRangePreference, TheSetterKeepsTheBandInShape)
{
    struct Case
    {
        // The pair handed to the setter, in the order of its arguments; it may be reversed, out of
        // range or negative.
        int min, max;
        // The pair the getters must return afterwards.
        int storedMin, storedMax;
    };

    // An end outside 30..300 is pulled in when a band remains: 10-100 becomes 30-100 and 150-400
    // becomes 150-300. Reversed ends are swapped. A zero or negative end makes the whole range
    // automatic instead of being raised to 30, as with -5 and 200. So does a pair that leaves no
    // width, such as 120-120, or 301-999 with both ends above the limit.
    const Case cases[] = {
        { 100, 200, 100, 200 },
        { 200, 100, 100, 200 },
        { 10, 100, 30, 100 },
        { 150, 400, 150, 300 },
        { 0, 200, 0, 0 },
        { -5, 200, 0, 0 },
        { 120, 120, 0, 0 },
        { 301, 999, 0, 0 },
    };

    TonlarkAudioProcessor p;

    for (const auto& c : cases)
    {
        // Half of the cases expect 0 and 0, which is also the default, so without this step a
        // setter that ignored such a call would still pass.
        p.setTempoPreferredRangePreference (120, 240); // away from every outcome
        p.setTempoPreferredRangePreference (c.min, c.max);
        EXPECT_EQ (p.getTempoPreferredRangeMinBpmPreference(), c.storedMin) << c.min << "-" << c.max;
        EXPECT_EQ (p.getTempoPreferredRangeMaxBpmPreference(), c.storedMax) << c.min << "-" << c.max;
        // Checks that the setter, and not only a load, hands the corrected band to the engine.
        expectEngineMatches (p);
    }
}

TEST_F (StateTest, OlderTenthsTempoIsReadAndSavedBackAsHundredths)
{
    // 1205 tenths is 120.5 BPM, which the processor keeps as 1205 * 10 = 12050 hundredths.
    load (processor, blobFromXmlText (R"(<TonlarkState tempoLockedBpmTenthsPreference="1205"/>)"));

    EXPECT_FLOAT_EQ (processor.getTempoLockedBpmPreference(), 120.5f);
    EXPECT_EQ (processor.getTempoLockedBpmHundredths(), 12050);

    const auto xml = savedXml (processor);
    ASSERT_NE (xml, nullptr);
    // The value moves to the hundredths attribute and the old name is not written again, so
    // loading and saving once converts the state.
    EXPECT_EQ (xml->getIntAttribute ("tempoLockedBpmHundredthsPreference"), 12050);
    EXPECT_FALSE (xml->hasAttribute ("tempoLockedBpmTenthsPreference"));
}

//==============================================================================
// One element per case; the outcome is read back from what the processor saves.
struct LoadCase
{
    const char* what;
    // Attribute text pasted into the element as it stands. It must be well-formed XML, because it
    // goes through blobFromXmlText, where a syntax error gives an empty block and the case would
    // no longer test the value.
    const char* attributes;
    // The attribute to look up after saving. It can differ from the one loaded: tenths are loaded
    // but hundredths are read back, and the tap type decides what is saved as the key code.
    const char* savedAttribute;
    // What must be saved after limits are applied. Out-of-range numbers stop at the nearest limit
    // and are not wrapped: 4294971696 is 2^32 + 4400, yet the pitch becomes 4500, not 4400.
    // Likewise 214748365 tenths times ten exceeds the int range and must end at 40000. Text
    // without a number counts as 0, so a pitch of "abc" becomes the lower limit 4300, while "
    // 4410.7Hz" gives its leading integer 4410.
    int expectedValue;
};

class StateLoadTest : public ::testing::TestWithParam<LoadCase>
{
};

// Runs once per entry of loadCases. Reading the result from a new save, rather than a getter, lets
// one body serve all the attributes and checks that the corrected value is also what gets stored.
TEST_P (StateLoadTest, LoadsAndClamps)
{
    const auto& c = GetParam();
    TonlarkAudioProcessor p;
    // With non-default values in place, a case that expects a default, such as the sync out mode
    // of 0 when its attribute is missing, fails if the old value is merely kept.
    setEveryPreferenceToNonDefault (p);
    load (p, blobFromXmlText (juce::String ("<TonlarkState ") + c.attributes + "/>"));

    const auto xml = savedXml (p);
    ASSERT_NE (xml, nullptr);
    // The fallback -12345 is not an expected value in any case, so an attribute missing from the
    // save cannot pass for a result of 0.
    EXPECT_EQ (xml->getIntAttribute (c.savedAttribute, -12345), c.expectedValue) << c.what;
    expectEngineMatches (p);
}

// clang-format off
const LoadCase loadCases[] = {
    { "tenths only",                  R"(tempoLockedBpmTenthsPreference="1205")",                                     "tempoLockedBpmHundredthsPreference", 12050 },
    { "hundredths win over tenths",   R"(tempoLockedBpmHundredthsPreference="9000" tempoLockedBpmTenthsPreference="1205")", "tempoLockedBpmHundredthsPreference", 9000 },
    { "tenths times ten overflows",   R"(tempoLockedBpmTenthsPreference="214748365")",                                "tempoLockedBpmHundredthsPreference", 40000 },
    { "locked tempo too high",        R"(tempoLockedBpmHundredthsPreference="40001")",                                "tempoLockedBpmHundredthsPreference", 40000 },
    { "locked tempo negative",        R"(tempoLockedBpmHundredthsPreference="-5")",                                   "tempoLockedBpmHundredthsPreference", 0 },
    { "lock stays on without tempo",  R"(tempoLockPreference="1" tempoLockedBpmHundredthsPreference="0")",            "tempoLockPreference", 1 },
    { "pitch above range",            R"(referencePitchTenthsHz="4600")",                                             "referencePitchTenthsHz", 4500 },
    { "pitch below range",            R"(referencePitchTenthsHz="100")",                                              "referencePitchTenthsHz", 4300 },
    { "pitch in range",               R"(referencePitchTenthsHz="4321")",                                             "referencePitchTenthsHz", 4321 },
    { "pitch huge",                   R"(referencePitchTenthsHz="99999999999999999999")",                             "referencePitchTenthsHz", 4500 },
    { "pitch wraps to 4400 mod 2^32", R"(referencePitchTenthsHz="4294971696")",                                       "referencePitchTenthsHz", 4500 },
    { "pitch huge negative",          R"(referencePitchTenthsHz="-99999999999999999999")",                            "referencePitchTenthsHz", 4300 },
    { "pitch not a number",           R"(referencePitchTenthsHz="abc")",                                              "referencePitchTenthsHz", 4300 },
    { "pitch with trailing text",     R"(referencePitchTenthsHz=" 4410.7Hz")",                                        "referencePitchTenthsHz", 4410 },
    { "tap type 1 with key 0",        R"(tempoTapAssignmentType="1" tempoTapQwertyKeyCode="0")",                      "tempoTapAssignmentType", 0 },
    { "tap key cleared with it",      R"(tempoTapAssignmentType="1" tempoTapQwertyKeyCode="0")",                      "tempoTapQwertyKeyCode", 0 },
    { "tap type 2",                   R"(tempoTapAssignmentType="2" tempoTapQwertyKeyCode="65")",                     "tempoTapAssignmentType", 0 },
    { "tap type 2 drops the key",     R"(tempoTapAssignmentType="2" tempoTapQwertyKeyCode="65")",                     "tempoTapQwertyKeyCode", 0 },
    { "tap key kept",                 R"(tempoTapAssignmentType="1" tempoTapQwertyKeyCode="65")",                     "tempoTapQwertyKeyCode", 65 },
    { "tap type wrapping to 1",       R"(tempoTapAssignmentType="4294967297" tempoTapQwertyKeyCode="65")",            "tempoTapAssignmentType", 0 },
    { "tap key huge",                 R"(tempoTapAssignmentType="1" tempoTapQwertyKeyCode="99999999999")",            "tempoTapQwertyKeyCode", 2147483647 },
    { "tuner display 7",              R"(tunerDisplayModePreference="7")",                                            "tunerDisplayModePreference", 1 },
    { "tuner display negative",       R"(tunerDisplayModePreference="-7")",                                           "tunerDisplayModePreference", 0 },
    { "octaves 9",                    R"(tempoSpectralLiftOctavePreference="9")",                                     "tempoSpectralLiftOctavePreference", 2 },
    { "octaves 0",                    R"(tempoSpectralLiftOctavePreference="0")",                                     "tempoSpectralLiftOctavePreference", 1 },
    { "editor display mode",          R"(editorDisplayModePreference="3")",                                           "editorDisplayModePreference", 2 },
    { "quantize resolution",          R"(tempoTapQuantizeResolutionPreference="-1")",                                 "tempoTapQuantizeResolutionPreference", 0 },
    { "subdivision",                  R"(tempoTapSubdivisionPreference="5")",                                         "tempoTapSubdivisionPreference", 2 },
    { "low cut",                      R"(tempoAnalysisLowCutHzPreference="5")",                                       "tempoAnalysisLowCutHzPreference", 20 },
    { "high cut",                     R"(tempoAnalysisHighCutHzPreference="50000")",                                  "tempoAnalysisHighCutHzPreference", 20000 },
    { "spectral weight",              R"(tempoSpectralLiftWeightPermillePreference="501")",                           "tempoSpectralLiftWeightPermillePreference", 500 },
    { "section mask",                 R"(sectionExpansionPreference="16")",                                           "sectionExpansionPreference", 15 },
    { "full scale",                   R"(fullEditorUiScalePreference="-2147483648")",                                 "fullEditorUiScalePreference", 75 },
    { "mini scale",                   R"(miniEditorUiScalePreference="300")",                                         "miniEditorUiScalePreference", 200 },
    { "bool written as true",         R"(alwaysOnTopPreference="true")",                                              "alwaysOnTopPreference", 1 },
    { "bool written as 0",            R"(tunerAnalysisEnabledPreference="0")",                                        "tunerAnalysisEnabledPreference", 0 },
    { "tempo range as saved",         R"(tempoPreferredRangeMinBpmPreference="80" tempoPreferredRangeMaxBpmPreference="160")",  "tempoPreferredRangeMinBpmPreference", 80 },
    { "tempo range max as saved",     R"(tempoPreferredRangeMinBpmPreference="80" tempoPreferredRangeMaxBpmPreference="160")",  "tempoPreferredRangeMaxBpmPreference", 160 },
    { "tempo range min above max",    R"(tempoPreferredRangeMinBpmPreference="200" tempoPreferredRangeMaxBpmPreference="100")", "tempoPreferredRangeMinBpmPreference", 100 },
    { "and its max",                  R"(tempoPreferredRangeMinBpmPreference="200" tempoPreferredRangeMaxBpmPreference="100")", "tempoPreferredRangeMaxBpmPreference", 200 },
    { "tempo range min too low",      R"(tempoPreferredRangeMinBpmPreference="10" tempoPreferredRangeMaxBpmPreference="100")",  "tempoPreferredRangeMinBpmPreference", 30 },
    { "tempo range max too high",     R"(tempoPreferredRangeMinBpmPreference="150" tempoPreferredRangeMaxBpmPreference="99999999999")", "tempoPreferredRangeMaxBpmPreference", 300 },
    { "tempo range without a max",    R"(tempoPreferredRangeMinBpmPreference="100")",                                 "tempoPreferredRangeMinBpmPreference", 0 },
    { "tempo range negative",         R"(tempoPreferredRangeMinBpmPreference="-100" tempoPreferredRangeMaxBpmPreference="200")", "tempoPreferredRangeMaxBpmPreference", 0 },
    { "tempo range of one tempo",     R"(tempoPreferredRangeMinBpmPreference="120" tempoPreferredRangeMaxBpmPreference="120")", "tempoPreferredRangeMinBpmPreference", 0 },
    { "tempo range above the span",   R"(tempoPreferredRangeMinBpmPreference="400" tempoPreferredRangeMaxBpmPreference="500")", "tempoPreferredRangeMaxBpmPreference", 0 },
    { "tempo range not a number",     R"(tempoPreferredRangeMinBpmPreference="fast" tempoPreferredRangeMaxBpmPreference="200")", "tempoPreferredRangeMinBpmPreference", 0 },
    { "sync out from before it",      R"(tempoPreferredRangeMinBpmPreference="80")",                                  "syncOutModePreference", 0 },
    { "sync out as saved",            R"(syncOutModePreference="2")",                                                 "syncOutModePreference", 2 },
    { "sync out beyond the choices",  R"(syncOutModePreference="7")",                                                 "syncOutModePreference", 2 },
    { "sync out negative",            R"(syncOutModePreference="-1")",                                                "syncOutModePreference", 0 },
    { "sync out not a number",        R"(syncOutModePreference="midi")",                                              "syncOutModePreference", 0 },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P (Attributes, StateLoadTest, ::testing::ValuesIn (loadCases));

//==============================================================================
// Input that is not a saved state leaves the processor as it was.
struct RejectedCase
{
    // Printed when the case fails; the blobs themselves are mostly unreadable.
    const char* what;
    juce::MemoryBlock blob;
};

// Covers input that fails at different depths: no data, no container, a container around something
// that is not XML, XML with the wrong tag, and a header with an impossible length. Where the text
// carries a pitch it is 4300, a valid value unlike the 4325 set by SetUp, so accepting it by
// mistake would change the saved bytes.
std::vector<RejectedCase> makeRejectedCases()
{
    // The fixed seed gives the same junk on each run, so a failure can be repeated.
    juce::Random random (1234);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    juce::MemoryBlock megabyteOfJunk (1 << 20);
    random.fillBitsRandomly (megabyteOfJunk.getData(), megabyteOfJunk.getSize());

    // 200000 opening tags of 14 characters make 2.8 million bytes with no closing tag. A parser
    // that calls itself for each nested element could run out of stack on this.
    std::string deepNesting;
    for (int i = 0; i < 200000; ++i)
        deepNesting += "<TonlarkState>";

    // The malformed UTF-8 case gives its length of 53 bytes explicitly, so it picks the overload
    // that copies raw bytes; as a juce::String the broken sequence might not arrive unchanged.
    return {
        { "another tag", blobFromXmlText (R"(<OtherState referencePitchTenthsHz="4300"/>)") },
        { "tag in other case", blobFromXmlText (R"(<tonlarkstate referencePitchTenthsHz="4300"/>)") },
        { "nothing", {} },
        { "header only", juce::MemoryBlock ("VC2!\0\0\0\0", 8) },
        { "random bytes", noise },
        { "a megabyte of random bytes", megabyteOfJunk },
        { "container holding a megabyte of random bytes", rawContainer (megabyteOfJunk.getData(), megabyteOfJunk.getSize()) },
        { "plain XML without the container", juce::MemoryBlock ("<TonlarkState/>", 15) },
        { "container holding junk text", rawContainer ("this is not xml") },
        { "malformed UTF-8 in the text", rawContainer ("<TonlarkState referencePitchTenthsHz=\"4300\" a=\"\xff\xff\xf0\"/>", 53) },
        { "unterminated element", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300")") },
        { "deeply nested elements", rawContainer (deepNesting.data(), deepNesting.size()) },
        { "document type with entities", rawContainer (R"(<!DOCTYPE a [<!ENTITY e "4300">]><TonlarkState referencePitchTenthsHz="&e;"/>)") },
        { "negative declared length", []
          {
              // Starts from a valid container and changes only the length. It is stored low byte
              // first in bytes 4 to 7, so 0x80 in byte 7 sets the sign bit and the declared length
              // reads as a negative int.
              auto b = blobFromXmlText ("<TonlarkState/>");
              static_cast<juce::uint8*> (b.getData())[7] = 0x80;
              return b;
          }() },
    };
}

TEST_F (StateTest, InputThatIsNotAStateChangesNothing)
{
    // One processor serves all the cases, so if one of them changes a preference the later ones
    // fail too; the first name reported is the one to look at.
    const auto before = saveState (processor);

    for (const auto& c : makeRejectedCases())
    {
        load (processor, c.blob);
        EXPECT_EQ (saveState (processor), before) << c.what;
    }

    // A null pointer with a positive size, then valid data with a negative size. Both must return
    // without touching the preferences.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (before.getData(), -1);
    EXPECT_EQ (saveState (processor), before);
}

TEST_F (StateTest, ATruncatedStateIsIgnoredOrLoadedWhole)
{
    // Differs from the prepared processors in many preferences, so the two permitted outcomes
    // below cannot be confused with each other.
    TonlarkAudioProcessor source;
    source.setReferencePitchHz (445.0f);
    source.setTempoLockPreference (true, 98.7f);
    source.setEditorUiScalePreference (true, 120);
    const auto complete = saveState (source);
    const auto before = saveState (processor);

    // Tries each cut from no bytes at all to one byte short. A new processor is needed each time,
    // because a cut that still loads would change the starting point of the next one.
    for (size_t length = 0; length < complete.getSize(); ++length)
    {
        TonlarkAudioProcessor p;
        setEveryPreferenceToNonDefault (p);
        p.setStateInformation (complete.getData(), static_cast<int> (length));

        const auto after = saveState (p);
        // The only results allowed are no change and the full state; a mix of old and new
        // preferences fails. A full load is possible for a shortened blob because losing just the
        // closing zero byte leaves the text intact.
        EXPECT_TRUE (after == before || after == complete) << "cut at " << length;
    }
}

// A wrong length in the header alone does not make a state invalid: the size passed by the caller
// limits what is read, and the intact text still loads.
TEST_F (StateTest, ALongerDeclaredLengthThanTheDataIsSafe)
{
    auto blob = blobFromXmlText (R"(<TonlarkState referencePitchTenthsHz="4444"/>)");
    // Byte 5 is the second lowest byte of the length, so 0x7f there declares at least 0x7f00 =
    // 32512 bytes, while the blob holds one short element.
    static_cast<juce::uint8*> (blob.getData())[5] = 0x7f; // a length far past the data
    load (processor, blob);
    // 4444 is neither the 4325 from SetUp nor the default 4400, so it can only come from the blob.
    EXPECT_EQ (processor.getReferencePitchTenths(), 4444);
}

//==============================================================================
// The saved state's own grammar: how the application writes it, and the ways a
// person editing a state file by hand may reasonably lay it out, all load.
TEST (StateGrammarTest, EveryFormOfTheElementLoads)
{
    // Accepted are an optional XML declaration, spaces and line breaks between the parts and
    // around the equals sign, either kind of quote, a self-closing tag or an empty pair, and
    // unknown attributes, which are skipped.
    const char* const forms[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?> <TonlarkState referencePitchTenthsHz="4321"/>)",
        R"(<TonlarkState referencePitchTenthsHz="4321"/>)",
        "\n\t<?xml version=\"1.0\"?>\r\n<TonlarkState\n    referencePitchTenthsHz = \"4321\"\n    />\n",
        R"(<TonlarkState referencePitchTenthsHz='4321'/>)",
        R"(<TonlarkState referencePitchTenthsHz="4321"></TonlarkState>)",
        R"(<TonlarkState referencePitchTenthsHz="4321" ></TonlarkState >  )",
        R"(<TonlarkState referencePitchTenthsHz="4321" referencePitchTenthsHz="4400"/>)", // the first one counts, as in JUCE
        R"(<TonlarkState unknownAttribute="x" referencePitchTenthsHz="4321"/>)",
    };

    for (const auto* text : forms)
    {
        TonlarkAudioProcessor p;
        // rawContainer keeps the text byte for byte. Going through blobFromXmlText would rewrite
        // each form in JUCE's own layout, and the differences under test would vanish.
        load (p, rawContainer (text));
        EXPECT_EQ (p.getReferencePitchTenths(), 4321) << text;
    }
}

// A missing or unreadable file gives an empty block rather than an error, so callers must check
// for that before drawing conclusions from a load.
juce::MemoryBlock readFixture (const char* name)
{
    juce::MemoryBlock data;
    juce::File (TONLARK_STATE_CORPUS_DIR).getChildFile (name).loadFileAsData (data);
    return data;
}

TEST (StateGrammarTest, EveryStateTheApplicationHasWrittenStillLoads)
{
    for (const auto* name : { "default.state", "every-preference-changed.state", "older-tenths-tempo.state", "out-of-range.state", "tempo-range.state" })
    {
        const auto blob = readFixture (name);
        ASSERT_FALSE (blob.isEmpty()) << name;
        // Asks the reader directly, because a refused state leaves no trace in the processor
        // except unchanged preferences. A null result means the text was refused; the values are
        // not checked here, so an out-of-range state counts as readable.
        EXPECT_NE (SavedStateReader::readStateElement (blob.getData(), static_cast<int> (blob.getSize())), nullptr) << name;
    }

    // The state reader passes the tempo range's attributes on to the load.
    TonlarkAudioProcessor p;
    // The processor is new and has not been prepared, so the band of 100 to 200 and the pitch of
    // 4325 must come from the file.
    load (p, readFixture ("tempo-range.state"));
    EXPECT_EQ (p.getTempoPreferredRangeMinBpmPreference(), 100);
    EXPECT_EQ (p.getTempoPreferredRangeMaxBpmPreference(), 200);
    EXPECT_EQ (p.getReferencePitchTenths(), 4325);
}

// Malformed states, among them two that used to make the loader loop for
// ever: each is refused at once and the preferences stay as they were.
struct MalformedCase
{
    const char* what;
    juce::MemoryBlock blob;
};

// The accepted grammar is narrower than XML: comments, CDATA, child elements and character
// references are legal XML but are refused here. Apart from the two fixtures, most cases hold a
// pitch of 4300, which would replace the 4325 from SetUp if the text were accepted.
std::vector<MalformedCase> makeMalformedCases()
{
    std::string oversized = "<TonlarkState referencePitchTenthsHz=\"4300\"";
    // The padding alone is as long as the limit, and the 45 characters around it push the text
    // over. Spaces before the closing bracket are accepted in a normal state, so size is the only
    // reason to refuse this one.
    oversized.append (static_cast<size_t> (SavedStateReader::maxSavedStateBytes), ' ');
    oversized += "/>";

    // In the control character case the literal is split after \x01 because a hex escape takes in
    // all the hex digits that follow; unsplit, the two zeros would become part of the escape.
    return {
        { "the first fixture that hung the loader", readFixture ("state-hang-1.state") },
        { "the second fixture that hung the loader", readFixture ("state-hang-2.state") },
        { "processing instruction before text in an element", rawContainer ("<TonlarkState><?x?>text</TonlarkState>") },
        { "processing instruction as a value", rawContainer (R"(<TonlarkState referencePitchTenthsHz=<?xml version="1.0"?>"4300"/>)") },
        { "unquoted value", rawContainer ("<TonlarkState referencePitchTenthsHz=4300/>") },
        { "no space between attributes", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300"miniModePreference="1"/>)") },
        { "entity in a value", rawContainer (R"(<TonlarkState referencePitchTenthsHz="&#52;300"/>)") },
        { "comment", rawContainer (R"(<!-- x --><TonlarkState referencePitchTenthsHz="4300"/>)") },
        { "child element", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300"><a/></TonlarkState>)") },
        { "text inside", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300">4300</TonlarkState>)") },
        { "CDATA inside", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300"><![CDATA[x]]></TonlarkState>)") },
        { "a second element", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300"/><TonlarkState/>)") },
        { "text after the element", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300"/> trailing)") },
        { "wrong closing tag", rawContainer (R"(<TonlarkState referencePitchTenthsHz="4300"></OtherState>)") },
        { "tag with a suffix", rawContainer (R"(<TonlarkStateX referencePitchTenthsHz="4300"/>)") },
        { "declaration not closed", rawContainer (R"(<?xml version="1.0" <TonlarkState referencePitchTenthsHz="4300"/>)") },
        { "control character in a value", rawContainer ("<TonlarkState referencePitchTenthsHz=\"43\x01"
                                                        "00\"/>") },
        { "larger than a state can be", rawContainer (oversized.data(), oversized.size()) },
    };
}

TEST_F (StateTest, MalformedStatesAreRefusedAtOnceAndChangeNothing)
{
    const auto before = saveState (processor);

    for (const auto& c : makeMalformedCases())
    {
        // An empty block is refused by the load as well, so without this check a missing fixture
        // would pass as a refused state.
        ASSERT_FALSE (c.blob.isEmpty()) << c.what;

        // The steady clock does not jump when the system time is set. Only the load is timed, not
        // the save used for the comparison.
        const auto start = std::chrono::steady_clock::now();
        load (processor, c.blob);
        const auto elapsed = std::chrono::steady_clock::now() - start;

        // Catches a load that finishes but is slow. The time is looked at only after the load
        // returns, so one that loops for ever shows up as a hanging test, not as a failed
        // expectation.
        EXPECT_LT (elapsed, std::chrono::milliseconds (100)) << c.what;
        EXPECT_EQ (saveState (processor), before) << c.what;
    }
}

// Counterpart to the oversized case: a text just under the limit must be accepted, and quickly,
// even when it is filled with many short attributes.
TEST_F (StateTest, AStateOfTheLargestAcceptedSizeLoadsAtOnce)
{
    std::string text = "<TonlarkState";

    // Stops once fewer than 64 bytes or so remain. The last round adds 11 characters plus the
    // digits of i, and the pitch attribute with the closing bracket adds 32, so the total stays
    // below the limit even with the nine bytes of container. The numbers make each name unique, so
    // none of them is a repeated attribute.
    for (int i = 0; text.size() < static_cast<size_t> (SavedStateReader::maxSavedStateBytes) - 64; ++i)
        text += " madeUp" + std::to_string (i) + "=\"1\"";

    // Placed last so that the reader has to get through all the made-up attributes before it
    // reaches the one that is checked.
    text += " referencePitchTenthsHz=\"4321\"/>";

    const auto start = std::chrono::steady_clock::now();
    // The container is built inside the timed span, so the 100 ms cover that copy as well as the
    // load.
    load (processor, rawContainer (text.data(), text.size()));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (100));
    EXPECT_EQ (processor.getReferencePitchTenths(), 4321);
}
