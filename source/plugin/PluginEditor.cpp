#include "plugin/PluginEditor.h"

namespace
{
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

juce::String formatPitchLine (const tonlark::PitchResult& pitch)
{
    if (! pitch.hasPitch || pitch.midiNote < 0)
        return "Pitch: --";

    return juce::String ("Pitch: ") + noteNames[pitch.midiNote % 12] + juce::String (pitch.midiNote / 12 - 1)
         + "  " + juce::String (pitch.frequencyHz, 1) + " Hz  "
         + (pitch.cents >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (pitch.cents)) + " cents";
}

juce::String formatTempoLine (const char* label, const tonlark::TempoResult& tempo)
{
    if (! tempo.hasTempo)
        return juce::String (label) + ": --";

    return juce::String (label) + ": " + juce::String (tempo.bpm, 1) + " BPM";
}
} // namespace

TonlarkAudioProcessorEditor::TonlarkAudioProcessorEditor (TonlarkAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    for (auto* button : { &tapButton, &liveButton, &analyzeButton, &stopButton })
        addAndMakeVisible (button);

    tapButton.onClick = [this] { processor.registerTempoTap(); };
    liveButton.onClick = [this] { processor.startLiveAudioTempoDetect(); };
    analyzeButton.onClick = [this] { processor.startAudioTempoDetect(); };
    stopButton.onClick = [this] { processor.stopAudioTempoDetect(); };

    processor.startAudioTempoDetect();
    setSize (600, 360);
    startTimerHz (30);
}

TonlarkAudioProcessorEditor::~TonlarkAudioProcessorEditor()
{
    stopTimer();
}

void TonlarkAudioProcessorEditor::timerCallback()
{
    if (processor.pullLatestAnalysisState (displayed))
        repaint();
}

void TonlarkAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101418));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (28.0f, juce::Font::bold));

    const auto& level = displayed.inputLevel;
    const auto& host = displayed.hostTransport;
    const auto& audioTempo = displayed.audioTempoDetect;

    juce::StringArray lines;
    lines.add (formatPitchLine (displayed.pitch));
    lines.add (formatTempoLine ("Tap", displayed.tempo));
    lines.add (formatTempoLine ("Audio", audioTempo.result) + "  "
               + tonlark::getAudioTempoDetectStatusText (audioTempo.status));
    lines.add ("Level: " + juce::String (level.rmsDb, 1) + " dB"
               + (level.correlationValid ? "  Corr " + juce::String (level.correlation, 2) : juce::String()));
    lines.add (juce::String ("Host: ") + (host.isPlaying ? "Playing" : "Stopped"));

    auto area = getLocalBounds().reduced (16).withTrimmedBottom (56);

    for (const auto& line : lines)
        g.drawText (line, area.removeFromTop (48), juce::Justification::centredLeft);
}

void TonlarkAudioProcessorEditor::resized()
{
    auto row = getLocalBounds().reduced (16).removeFromBottom (40);
    const auto width = row.getWidth() / 4;

    for (auto* button : { &tapButton, &liveButton, &analyzeButton, &stopButton })
        button->setBounds (row.removeFromLeft (width).reduced (4, 0));
}
