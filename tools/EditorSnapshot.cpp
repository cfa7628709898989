// Writes PNG renderings of the editor in every view and focus mode, with a
// plausible snapshot on screen, into the folder named on the command line.
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
// Builds one fixed snapshot by hand, with no audio and no engine behind it, so two runs draw the
// same readings. It is returned by value, so writeShot can alter its copy without touching the
// next shot.
tonlark::AnalysisState makeDemoState()
{
    tonlark::AnalysisState state;
    state.inputLevel.hasSignal = true;
    state.inputLevel.rmsDb = -18.4f;
    state.inputLevel.correlationValid = true;
    state.inputLevel.correlation = 0.82f;

    // These fields have to agree with each other: 440 Hz is MIDI note 69 exactly, hence 0 cents.
    // Change one and the others need to follow.
    state.pitch.hasPitch = true;
    state.pitch.confidence = 0.94f;
    state.pitch.frequencyHz = 440.0f;
    state.pitch.midiNote = 69;
    state.pitch.cents = 0.0f;

    state.tempo.hasTempo = true;
    state.tempo.bpm = 98.5f;
    state.tempo.confidence = 0.7f;

    // The detector's reading is kept apart from state.tempo above, whose 98.5 BPM stays until the
    // taps shot overwrites it.
    state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::Tracking;
    state.audioTempoDetect.result.hasTempo = true;
    state.audioTempoDetect.result.bpm = 120.0f;
    state.audioTempoDetect.result.confidence = 0.8f;
    state.audioTempoDetect.liveBpm = 119.96f;
    state.audioTempoDetect.audioActive = true;
    // Has to match the number of entries filled in below: the tempo itself, its half and its
    // double, with falling confidence.
    state.audioTempoDetect.candidateCount = 3;
    state.audioTempoDetect.candidates[0] = { true, 120.0f, 0.9f };
    state.audioTempoDetect.candidates[1] = { true, 60.0f, 0.7f };
    state.audioTempoDetect.candidates[2] = { true, 240.0f, 0.55f };
    state.audioTempoDetect.analyzedBeatCount = 48;

    // A host playing at 120 BPM in 4/4, one minute and two seconds in.
    state.hostTransport.hasPosition = true;
    state.hostTransport.isPlaying = true;
    state.hostTransport.hasSmpte = true;
    state.hostTransport.smpteMinutes = 1;
    state.hostTransport.smpteSeconds = 2;
    state.hostTransport.smpteFrames = 3;
    state.hostTransport.hasBpm = true;
    state.hostTransport.bpm = 120.0;
    state.hostTransport.hasTimeSignature = true;
    state.hostTransport.timeSigNumerator = 4;
    state.hostTransport.timeSigDenominator = 4;
    return state;
}

// One row of the table in main. The rows are filled in by position, so a new field belongs at the
// end with a default value; put anywhere else, it would shift the values of the existing rows.
struct Shot
{
    const char* name;
    bool compact;
    bool mini;
    // The table uses 0 for the full view, 1 for the tuner and 2 for the tempo.
    int focus;
    // 7 (the three lowest bits set) in the table, except for the collapsed shot, which passes 0.
    int expansionMask;
    int scalePercent;
    // Pixels added to the width once the editor has its own size; 0 leaves that size alone.
    int extraWidth;
    int tunerDisplayMode = 0; // 0 needle, 1 strobe
    bool guitar = false; // guided: Guitar, Standard, the A string played 15 cents sharp

    // The tempo card: what it follows, and what the user did on it.
    enum class Tempo
    {
        live, // Live, tracking
        half, // Live, Half chosen
        settings, // Live, the settings panel open
        taps, // eight taps, not quite even
        stopped // Live, the music stopped: its last tempo held
    };

    Tempo tempo = Tempo::live;
    bool meterOff = false; // the correlation meter switched off
    bool phaseDip = false; // a brief dip of the correlation to -0.6, held by the red dot
};

// Renders one row to NAME.png and returns false when the file cannot be written. Processor and
// editor are created anew for each call, so a chosen instrument or an open panel does not carry
// over. The order counts: preferences, editor, states, size, picture.
bool writeShot (const Shot& shot, const juce::File& folder)
{
    TonlarkAudioProcessor processor;
    processor.setCompactModePreference (shot.compact);
    processor.setMiniModePreference (shot.mini);
    processor.setEditorDisplayModePreference (shot.focus);
    processor.setSectionExpansionPreference (shot.expansionMask);
    processor.setEditorUiScalePreference (shot.mini, shot.scalePercent);
    processor.setTunerDisplayModePreference (shot.tunerDisplayMode);
    processor.setCorrelationMeterPreference (! shot.meterOff);

    // Declared after the processor it refers to, so it is destroyed before it.
    TonlarkAudioProcessorEditor editor (processor);

    auto state = makeDemoState();

    if (shot.guitar)
    {
        editor.getTunerCard().setInstrument (tonlark::TunerMode::Guitar);
        // 1200 cents make an octave, so 15 cents above 110 Hz is 110 * 2^(15/1200), about 110.96
        // Hz. Its nearest note is MIDI 45, the A at 110 Hz.
        state.pitch.frequencyHz = 110.0f * std::pow (2.0f, 15.0f / 1200.0f);
        state.pitch.midiNote = 45;
    }
    // Live, after a run of beats of varying strength: the meter full of
    // bars and the confidence ring settled.
    editor.enterLiveListenMode();

    for (int beat = 1; beat <= 40; ++beat)
    {
        // The count goes up by one per call, so each state carries one more accepted beat than the
        // last. It stays at 40 for the calls further down.
        state.audioTempoDetect.acceptedBeatCount = beat;
        // Every fourth beat, from the first, is an accent: beats 1 to 5 get 0.95, 0.65, 0.45, 0.55
        // and 0.95.
        state.audioTempoDetect.lastBeatStrength = beat % 4 == 1 ? 0.95f : 0.45f + 0.1f * static_cast<float> (beat % 3);
        editor.showAnalysisState (state);
    }

    // Tempo::live matches no branch and keeps the screen as the run of beats left it.
    if (shot.tempo == Shot::Tempo::half)
        editor.getTempoCard().adoptSuggestion (TempoSuggestion::halfTime);
    else if (shot.tempo == Shot::Tempo::settings)
        editor.getTempoCard().toggleSettings();
    else if (shot.tempo == Shot::Tempo::stopped)
    {
        // The tempo fields keep their 120 BPM and the beat count its 40; the status and flags
        // alone tell that the music ended.
        state.audioTempoDetect.status = tonlark::AudioTempoDetectStatus::MusicStopped;
        state.audioTempoDetect.tempoHeld = true;
        state.audioTempoDetect.audioActive = false;
        state.audioTempoDetect.lastBeatStrength = 0.0f;

        for (int tick = 0; tick < 30; ++tick)
            editor.showAnalysisState (state);
    }
    else if (shot.tempo == Shot::Tempo::taps)
    {
        editor.registerTempoTapFromUi();
        // Eight taps enclose seven intervals. These add up to 3502 ms, a mean of 500.3 ms or about
        // 119.9 BPM, close to the tempi below, which are typed in and not computed from them.
        const float intervals[] { 502.0f, 497.0f, 505.0f, 493.0f, 499.0f, 510.0f, 496.0f };
        state.tempo.tapCount = 8;
        state.tempo.intervalCount = 7;
        state.tempo.bpm = 120.3f;
        state.tempo.rollingAverageBpm = 120.1f;
        state.tempo.confidence = 0.86f;

        for (int i = 0; i < 7; ++i)
            state.tempo.intervalsMs[i] = intervals[i];

        editor.showAnalysisState (state);
    }

    // The correlation dips once and recovers part of the way.
    if (shot.phaseDip)
    {
        // The dip has to be shown before it is overwritten: set to 0.3 straight away, the editor
        // would go from 0.82 to 0.3 without having seen the low value.
        state.inputLevel.correlation = -0.6f;
        editor.showAnalysisState (state);
        state.inputLevel.correlation = 0.3f;

        for (int tick = 0; tick < 3; ++tick)
            editor.showAnalysisState (state);
    }

    // Twice more, a tick apart, so the strobe has moved and the tuning
    // selector has slid in.
    for (int tick = 0; tick < 20; ++tick)
        editor.getTunerCard().refresh (&state, 0.1 + tick / 30.0);

    // The width grows and the height stays, which gives the editor a shape it did not choose
    // itself.
    if (shot.extraWidth > 0)
        editor.setSize (editor.getWidth() + shot.extraWidth, editor.getHeight());

    // Draws into an image, so no window has to be on screen. At a factor of 1.0 the picture has
    // the editor's own size in pixels.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile (juce::String (shot.name) + ".png");
    // FileOutputStream writes on at the end of an existing file, so an old picture left in place
    // would stay in front of the new one.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return true;
}
} // namespace

// Exits with 2 when the folder argument is missing, 1 when the folder or a picture could not be
// written, and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: editor-snapshot <output folder>\n";
        return 2;
    }

    // JUCE has to be running before the first component is made and until the last is gone; each
    // editor lives and dies inside writeShot, within this object's lifetime.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A relative path counts from the working directory; an absolute one is taken as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    // A folder that already exists counts as success.
    if (! folder.createDirectory())
    {
        std::cerr << "could not create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The name becomes the file name, so it must be unique or a later shot replaces an earlier
    // one. Columns left off at the end take the defaults in Shot; to reach a later one, those
    // before it must be written out, as the guitar row does with its 0 for the needle.
    const Shot shots[] {
        { "default-full", false, false, 0, 7, 100, 0 },
        { "default-tuner", false, false, 1, 7, 100, 0 },
        { "default-tempo", false, false, 2, 7, 100, 0 },
        { "default-collapsed", false, false, 0, 0, 100, 0 },
        { "default-letterboxed", false, false, 0, 7, 100, 300 },
        { "compact-full", true, false, 0, 7, 100, 0 },
        { "compact-tuner", true, false, 1, 7, 100, 0 },
        { "compact-tempo", true, false, 2, 7, 100, 0 },
        { "mini-full", false, true, 0, 7, 100, 0 },
        { "mini-tuner", false, true, 1, 7, 100, 0 },
        { "mini-tempo", false, true, 2, 7, 100, 0 },
        { "mini-full-200", false, true, 0, 7, 200, 0 },
        { "default-tuner-strobe", false, false, 1, 7, 100, 0, 1 },
        { "compact-tuner-strobe", true, false, 1, 7, 100, 0, 1 },
        { "mini-tuner-strobe", false, true, 1, 7, 100, 0, 1 },
        { "default-tuner-guitar", false, false, 1, 7, 100, 0, 0, true },
        { "default-tuner-guitar-strobe", false, false, 1, 7, 100, 0, 1, true },
        { "default-tempo-half", false, false, 2, 7, 100, 0, 0, false, Shot::Tempo::half },
        { "default-tempo-settings", false, false, 2, 7, 100, 0, 0, false, Shot::Tempo::settings },
        { "default-tempo-taps", false, false, 2, 7, 100, 0, 0, false, Shot::Tempo::taps },
        { "mini-tempo-taps", false, true, 2, 7, 100, 0, 0, false, Shot::Tempo::taps },
        { "default-tempo-stopped", false, false, 2, 7, 100, 0, 0, false, Shot::Tempo::stopped },
        { "mini-tempo-stopped", false, true, 2, 7, 100, 0, 0, false, Shot::Tempo::stopped },
        { "default-meter-off", false, false, 0, 7, 100, 0, 0, false, Shot::Tempo::live, true },
        { "compact-meter-off", true, false, 0, 7, 100, 0, 0, false, Shot::Tempo::live, true },
        { "mini-meter-off", false, true, 0, 7, 100, 0, 0, false, Shot::Tempo::live, true },
        { "default-phase-dip", false, false, 0, 7, 100, 0, 0, false, Shot::Tempo::live, false, true },
        { "mini-phase-dip", false, true, 0, 7, 100, 0, 0, false, Shot::Tempo::live, false, true },
    };

    auto ok = true;

    // writeShot stands to the left of &&, so the remaining shots are still drawn after one has
    // failed.
    for (const auto& shot : shots)
        ok = writeShot (shot, folder) && ok;

    return ok ? 0 : 1;
}
