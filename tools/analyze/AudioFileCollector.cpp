/*
 * Expands file and folder arguments into a flat list of inputs plus a summary for each folder. A
 * folder is walked breadth first, with links to folders put off until the ordinary ones are done;
 * the files found are then sorted, reduced to one entry per real file and tested for being audio.
 * Real paths, with links resolved, identify folders and files, while relative paths serve for
 * sorting and display. The walk has to finish before its counts and unreadable folders are read.
 */
#include "AudioFileCollector.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

namespace tonlark::analyze
{

namespace fs = std::filesystem;

namespace
{
    struct FolderToSearch
    {
        fs::path path;
        std::string relativePath; // inside the folder argument, "" for the folder itself
        bool throughLink = false;
    };

    // realPath decides whether two entries are the same file; relativePath decides their order and
    // the name shown.
    struct FoundFile
    {
        fs::path path;
        std::string relativePath;
        std::string realPath;
        bool throughLink = false;
    };

    // When the path cannot be resolved, the path itself serves as the key, so the entry is kept
    // and not dropped.
    std::string getRealPath (const fs::path& path)
    {
        std::error_code error;
        const auto real = fs::canonical (path, error);
        return error ? path.string() : real.string();
    }

    std::string joinRelative (const std::string& folder, const std::string& name)
    {
        return folder.empty() ? name : folder + "/" + name;
    }

    // Relies on fs::path holding char strings, as it does on POSIX systems, and reads them as
    // UTF-8.
    juce::File toJuceFile (const fs::path& path)
    {
        return juce::File (juce::String::fromUTF8 (path.c_str()));
    }

    // Sorted by path; a file reached more than once (through links) is kept
    // once, preferably by a path without links.
    std::vector<FoundFile> sortAndRemoveDuplicates (std::vector<FoundFile> found)
    {
        // Compares bytes, not words of a language: "B.wav" comes before "a.wav", whatever the
        // locale.
        std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b)
                   { return a.relativePath < b.relativePath; });

        std::map<std::string, size_t> keptByRealPath;
        std::vector<bool> kept (found.size(), false);

        for (size_t i = 0; i < found.size(); ++i)
        {
            // For a known real path, emplace changes nothing and returns the earlier entry, whose
            // value is the index kept so far.
            const auto [existing, isNew] = keptByRealPath.emplace (found[i].realPath, i);

            if (isNew)
                kept[i] = true;
            else if (found[existing->second].throughLink && ! found[i].throughLink)
            {
                // If "a.wav" links to "z.wav", the link sorts first and is kept until "z.wav"
                // takes its place. When both were reached through links, the first in the order
                // stays.
                kept[existing->second] = false;
                kept[i] = true;
                existing->second = i;
            }
        }

        std::vector<FoundFile> unique;

        // A second pass in index order keeps the result sorted.
        for (size_t i = 0; i < found.size(); ++i)
            if (kept[i])
                unique.push_back (std::move (found[i]));

        return unique;
    }

    // Searches a folder and its subfolders. Folders reached without links come
    // first, so a file is shown under its own path rather than under a link to
    // one of its folders; a folder already searched is not searched again.
    class FolderWalk
    {
    public:
        explicit FolderWalk (const fs::path& root)
        {
            // The root is marked before the walk, so a link inside it that leads back to it is not
            // followed again.
            searchedFolders.insert (getRealPath (root));
            pending.push_back ({ root, {}, false });
        }

        std::vector<FoundFile> run()
        {
            while (! pending.empty() || ! linked.empty())
            {
                // Linked folders are taken one at a time, and the ordinary subfolders of each are
                // searched before the next link. The loop starts over because the folder taken may
                // turn out to be searched already, leaving pending empty.
                if (pending.empty())
                {
                    takeNextLinkedFolder();
                    continue;
                }

                // Moved out before the pop, which destroys the element in the queue.
                const auto folder = std::move (pending.front());
                pending.pop_front();
                search (folder);
            }

            // Empties the member, so a walk is good for one run.
            return std::move (found);
        }

        int getOtherEntries() const { return otherEntries; }
        const std::vector<std::string>& getUnreadableFolders() const { return unreadableFolders; }

    private:
        void takeNextLinkedFolder()
        {
            auto next = std::move (linked.front());
            linked.pop_front();

            // Checked when the link is taken, not when it is queued, so that an ordinary path to
            // the same folder found in the meantime wins.
            if (searchedFolders.insert (getRealPath (next.path)).second)
                pending.push_back (std::move (next));
        }

        void search (const FolderToSearch& folder)
        {
            std::error_code error;
            fs::directory_iterator entries (folder.path, error);

            // The error_code forms report failure without throwing. If listing stops halfway, the
            // entries read so far stay and the folder is still reported as unreadable.
            for (; ! error && entries != fs::directory_iterator(); entries.increment (error))
                addEntry (folder, *entries);

            if (error)
                unreadableFolders.push_back (folder.relativePath);
        }

        void addEntry (const FolderToSearch& folder, const fs::directory_entry& entry)
        {
            const auto relativePath = joinRelative (folder.relativePath, entry.path().filename().string());
            std::error_code error; // a broken link has no status; it counts as another entry
            const auto isLink = entry.is_symlink (error);
            const auto status = fs::status (entry.path(), error); // through the link
            // Inherited downwards: a plain file below a linked folder also counts as reached
            // through a link.
            const auto throughLink = folder.throughLink || isLink;

            if (fs::is_directory (status))
            {
                FolderToSearch subfolder { entry.path(), relativePath, throughLink };

                if (isLink)
                    linked.push_back (std::move (subfolder));
                else if (searchedFolders.insert (getRealPath (entry.path())).second)
                    pending.push_back (std::move (subfolder));
            }
            else if (fs::is_regular_file (status))
            {
                found.push_back ({ entry.path(), relativePath, getRealPath (entry.path()), throughLink });
            }
            else
            {
                ++otherEntries; // a broken link, a pipe, a device
            }
        }

        std::set<std::string> searchedFolders;
        std::deque<FolderToSearch> pending, linked;
        std::vector<FoundFile> found;
        std::vector<std::string> unreadableFolders; // relative paths
        int otherEntries = 0;
    };
} // namespace

CollectedInputs AudioFileCollector::collect (const juce::StringArray& paths)
{
    CollectedInputs collected;

    for (const auto& path : paths)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

        // Anything that is not a directory goes into the list unchecked, including a missing file.
        if (file.isDirectory())
            collected.folders.push_back (collectFolder (path, file, collected.inputs));
        else
            collected.inputs.push_back ({ path, file });
    }

    return collected;
}

bool AudioFileCollector::isAudio (const juce::File& file)
{
    // The name is tested first, which spares opening most audio files and keeps a damaged ".wav"
    // in the list, where it can get its own error.
    return AudioFileOpener::hasAudioFileExtension (file) || opener.open (file).reader != nullptr;
}

FolderSummary AudioFileCollector::collectFolder (const juce::String& shownPath, const juce::File& folder, std::vector<AudioInput>& inputs)
{
    FolderSummary summary;
    summary.shownPath = shownPath;
    // Both "music" and "music/" lead to "music/a.wav".
    const auto shownPrefix = shownPath.endsWithChar ('/') ? shownPath : shownPath + "/";

    FolderWalk walk (fs::path (folder.getFullPathName().toStdString()));
    auto found = walk.run();
    // Starts with the entries that are neither files nor folders; files that turn out not to be
    // audio are added below.
    summary.skippedFiles = walk.getOtherEntries();

    for (const auto& relativePath : walk.getUnreadableFolders())
        summary.unreadableFolders.add (relativePath.empty() ? shownPath : shownPrefix + juce::String::fromUTF8 (relativePath.c_str()));

    // Duplicates go before the audio test, so a file reached by several links is tested and
    // counted once.
    for (const auto& file : sortAndRemoveDuplicates (std::move (found)))
    {
        const auto juceFile = toJuceFile (file.path);

        if (! isAudio (juceFile))
        {
            ++summary.skippedFiles;
            continue;
        }

        inputs.push_back ({ shownPrefix + juce::String::fromUTF8 (file.relativePath.c_str()), juceFile });
        ++summary.audioFiles;
    }

    return summary;
}

} // namespace tonlark::analyze
