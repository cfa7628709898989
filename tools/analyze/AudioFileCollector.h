#pragma once

#include "AudioFileOpener.h"

#include <vector>

namespace tonlark::analyze
{

struct AudioInput
{
    juce::String shownPath; // as given, or the folder as given joined with the path inside it
    juce::File file;
};

struct FolderSummary
{
    juce::String shownPath;
    int audioFiles = 0;
    int skippedFiles = 0; // files that are not audio
    juce::StringArray unreadableFolders; // shown paths of subfolders that could not be listed
};

struct CollectedInputs
{
    std::vector<AudioInput> inputs; // in the order the analysis reports them
    std::vector<FolderSummary> folders; // one per folder argument
};

// Turns the command line's paths into the files to analyse. A file stays as
// it is given, even one that cannot be read, so that it gets its own error
// line. A folder is searched with all its subfolders: a file in it counts as
// audio when its name ends like an audio format or when it opens as one, and
// the others are only counted. Symbolic links are followed, but every real
// folder is searched and every real file analysed once, so link loops end.
// A folder's files come sorted by path, so every run gives the same order.
class AudioFileCollector
{
public:
    CollectedInputs collect (const juce::StringArray& paths);

private:
    FolderSummary collectFolder (const juce::String& shownPath, const juce::File& folder, std::vector<AudioInput>& inputs);
    bool isAudio (const juce::File& file);

    AudioFileOpener opener;
};

} // namespace tonlark::analyze
