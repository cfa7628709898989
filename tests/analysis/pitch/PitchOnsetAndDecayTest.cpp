// What the tuner shows from a picked note's attack to where it sinks into the
// noise, and across a change of note: once the attack has settled, nothing
// but the played note (or no note at all) may show for longer than one
// analysis.

#include "analysis/pitch/PitchDetector.h"
#include "PitchTestSignals.h"
#include "StringSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tonlark;
using namespace tonlark::testsignals;
using tonlark::testing::makeMonoFrame;

namespace
{

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// After this long, a note's attack has settled: its inharmonic ringing has
// died and the analysis window holds mostly the note.
constexpr double attackSeconds = 0.1;

// The longest a wrong note may show: one analysis stays on screen until the
// next, one hop later, and the screen changes only at block boundaries.
constexpr int maxWrongBlocks = (PitchEngine::defaultHopSize + blockSize - 1) / blockSize;

struct Note
{
    int midiNote;
    double startSeconds;
};

double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

// The note each block should show: the latest note begun at least an attack
// before the block ends, or -1 while an attack is still settling.
int getExpectedNote (const std::vector<Note>& notes, double blockEndSeconds)
{
    auto expected = -1;

    for (const auto& note : notes)
    {
        if (blockEndSeconds >= note.startSeconds)
            expected = blockEndSeconds >= note.startSeconds + attackSeconds ? note.midiNote : -1;
    }

    return expected;
}

// Runs the audio through the displayed-pitch detector block by block and
// checks every block after an attack has settled. Returns the share of
// those blocks that showed the expected note.
double expectOnlyThePlayedNotes (const std::vector<float>& audio, const std::vector<Note>& notes)
{
    auto detector = std::make_unique<PitchDetector>();
    detector->setPitchWorkerMode (PitchWorkerMode::manual);
    detector->prepare (sampleRate, blockSize, 1);

    AnalysisState state;
    uint64_t blockIndex = 0;
    auto wrongRun = 0, longestWrongRun = 0, checked = 0, right = 0;
    auto longestWrongRunEnd = 0.0;

    for (size_t start = 0; start + blockSize <= audio.size(); start += blockSize)
    {
        detector->analyze (makeMonoFrame (audio.data() + start, blockSize, sampleRate, ++blockIndex), state);

        const auto blockEnd = static_cast<double> (start + blockSize) / sampleRate;
        const auto expected = getExpectedNote (notes, blockEnd);
        const auto& shown = state.getPitchResult();

        if (expected < 0)
        {
            wrongRun = 0;
            continue;
        }

        ++checked;
        const auto isWrong = shown.hasPitch && shown.midiNote != expected;
        right += shown.hasPitch && shown.midiNote == expected ? 1 : 0;
        wrongRun = isWrong ? wrongRun + 1 : 0;

        if (wrongRun > longestWrongRun)
        {
            longestWrongRun = wrongRun;
            longestWrongRunEnd = blockEnd;
        }
    }

    EXPECT_LE (longestWrongRun, maxWrongBlocks) << "a wrong note showed for " << longestWrongRun << " blocks, until "
                                                << longestWrongRunEnd << " s";
    return checked > 0 ? static_cast<double> (right) / checked : 0.0;
}

std::vector<float> makeNoiseFloor (double seconds, double noiseFloorDb, unsigned seed)
{
    // The same floor makePickedNote lays under its note.
    std::vector<float> silence (static_cast<size_t> (seconds * sampleRate), 0.0f);
    std::mt19937 random (seed);
    std::normal_distribution<double> unit (0.0, 1.0);
    const auto noiseRms = 0.3 / std::sqrt (2.0) * std::pow (10.0, -noiseFloorDb / 20.0);

    for (auto& s : silence)
        s = static_cast<float> (noiseRms * unit (random));

    return silence;
}

} // namespace

//==============================================================================
TEST (PitchOnsetAndDecay, APickedNoteShowsOnlyItselfFromAttackToNoise)
{
    // Open strings and fretted notes from low E to the top of the guitar,
    // each picked after a moment of room noise and left to ring for four
    // seconds, by which time it has sunk into the noise floor (30 dB below
    // the peak) or nearly so (40 dB).
    for (const auto midiNote : { 40, 45, 50, 55, 59, 64, 69, 76, 81 })
    {
        for (const auto noiseFloorDb : { 30.0, 40.0 })
        {
            for (const unsigned seed : { 1u, 2u })
            {
                SCOPED_TRACE ("note " + std::to_string (midiNote) + ", noise floor " + std::to_string (noiseFloorDb)
                              + " dB, seed " + std::to_string (seed));
                auto audio = makeNoiseFloor (0.3, noiseFloorDb, seed + 100);
                const auto note = makePickedNote (noteHz (midiNote), 4.0, 1.5, noiseFloorDb, sampleRate, seed);
                tonlark::testing::append (audio, note);

                // While the note clearly sounds (about the first two seconds) it
                // shows nearly all the time.
                EXPECT_GT (expectOnlyThePlayedNotes (audio, { { midiNote, 0.3 } }), 0.4);
            }
        }
    }
}

TEST (PitchOnsetAndDecay, ANewNoteShowsWithoutTheNotesInBetween)
{
    // One note picked after another on the same string (the first damped by
    // the second pick): from a few cents to an octave and a half up or down.
    // The engine's smoothed frequency glides between them over several
    // analyses; the tuner must go straight from one to the other.
    const struct
    {
        int from, to;
    } changes[] { { 57, 58 }, { 57, 60 }, { 57, 64 }, { 57, 69 }, { 69, 57 }, { 64, 45 }, { 45, 64 }, { 76, 81 } };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (std::to_string (change.from) + " to " + std::to_string (change.to));
        auto audio = makeNoiseFloor (0.2, 50.0, 7);
        tonlark::testing::append (audio, makePickedNote (noteHz (change.from), 1.0, 1.5, 50.0, sampleRate, 3));
        tonlark::testing::append (audio, makePickedNote (noteHz (change.to), 1.0, 1.5, 50.0, sampleRate, 4));

        EXPECT_GT (expectOnlyThePlayedNotes (audio, { { change.from, 0.2 }, { change.to, 1.2 } }), 0.9);
    }
}
