// tonlark-state: reads and writes Tonlark's saved state outside the application.
//
//   tonlark-state show FILE
//       Prints the state element held in FILE: either the application's
//       settings file (its "filterState" value) or a state file written by
//       the options menu's "Save current state".
//   tonlark-state store XML_OR_STATE_FILE SETTINGS_FILE
//       Stores the element in an XML file, or the bytes of a state file as
//       they are (damaged or not), as the state in SETTINGS_FILE, creating the
//       file when missing and keeping its other values.
//   tonlark-state encode XML_FILE STATE_FILE
//       Writes the element in XML_FILE as a state file that the options menu's
//       "Load a saved state" accepts.
#include "plugin/state/SavedStateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

namespace
{
const char* const stateKey = "filterState";

juce::File fileFromArgument (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved explicitly below
    return options;
}

bool isStateBlob (const juce::MemoryBlock& data)
{
    return data.getSize() > 8 && juce::ByteOrder::littleEndianInt (data.getData()) == 0x21324356;
}

juce::MemoryBlock readStateBlob (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || isStateBlob (data))
        return data;

    juce::PropertiesFile settings (file, settingsOptions());
    juce::MemoryBlock decoded;
    decoded.fromBase64Encoding (settings.getValue (stateKey));
    return decoded;
}

juce::MemoryBlock encodeXmlFile (const juce::File& xmlFile)
{
    juce::MemoryBlock blob;

    if (const auto xml = juce::parseXML (xmlFile))
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    return blob;
}

// A state file's bytes as they are; anything else is read as an XML element.
juce::MemoryBlock readXmlOrStateFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (file.loadFileAsData (data) && isStateBlob (data))
        return data;

    return encodeXmlFile (file);
}

int show (const juce::File& file)
{
    const auto blob = readStateBlob (file);

    // Read exactly as the application reads it, so what this prints is what
    // the application would load.
    const auto xml = SavedStateReader::readStateElement (blob.getData(), static_cast<int> (blob.getSize()));

    if (xml == nullptr)
    {
        std::cerr << "no saved state the application would load in " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) << "\n";
    return 0;
}

int store (const juce::File& sourceFile, const juce::File& settingsFile)
{
    const auto blob = readXmlOrStateFile (sourceFile);

    if (blob.isEmpty())
    {
        std::cerr << "neither an XML element nor a state file: " << sourceFile.getFullPathName() << "\n";
        return 1;
    }

    juce::PropertiesFile settings (settingsFile, settingsOptions());
    settings.setValue (stateKey, blob.toBase64Encoding());

    if (! settings.save())
    {
        std::cerr << "could not write " << settingsFile.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

int encode (const juce::File& xmlFile, const juce::File& stateFile)
{
    const auto blob = encodeXmlFile (xmlFile);

    if (blob.isEmpty())
    {
        std::cerr << "not an XML element: " << xmlFile.getFullPathName() << "\n";
        return 1;
    }

    if (! stateFile.replaceWithData (blob.getData(), blob.getSize()))
    {
        std::cerr << "could not write " << stateFile.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

int usage()
{
    std::cerr << "usage: tonlark-state show FILE\n"
                 "       tonlark-state store XML_OR_STATE_FILE SETTINGS_FILE\n"
                 "       tonlark-state encode XML_FILE STATE_FILE\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String command (argc > 1 ? argv[1] : "");

    if (command == "show" && argc == 3)
        return show (fileFromArgument (argv[2]));

    if (command == "store" && argc == 4)
        return store (fileFromArgument (argv[2]), fileFromArgument (argv[3]));

    if (command == "encode" && argc == 4)
        return encode (fileFromArgument (argv[2]), fileFromArgument (argv[3]));

    return usage();
}
