// What the audio thread costs: one processBlock at 48 kHz and 512 samples,
// with every analysis on (tuner, Live tempo, level and correlation, taps)
// and with each part alone, so each part's share shows. The budget for all
// of it is 0.5 % of the block's 10.67 ms: 53 us.
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum Parts
{
    nothing = 0,
    tuner = 1,
    tempo = 2,
    everything = tuner | tempo
};

// Ten seconds of a band in miniature: a plucked 110 Hz tone and drums at
// 120 BPM, looped.
std::vector<float> makeMusic()
{
    std::vector<float> music (static_cast<size_t> (10.0 * sampleRate));
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto beat = static_cast<size_t> (0.5 * sampleRate);

    for (size_t i = 0; i < music.size(); ++i)
    {
        const auto t = static_cast<double> (i % (4 * beat)) / sampleRate;
        const auto sinceBeat = static_cast<double> (i % beat) / sampleRate;
        const auto tone = 0.3 * std::exp (-t) * std::sin (2.0 * M_PI * 110.0 * t);
        const auto kick = (i / beat) % 2 == 0 ? 0.6 * std::exp (-sinceBeat / 0.05) * std::sin (2.0 * M_PI * 55.0 * sinceBeat) : 0.0;
        const auto hat = 0.1 * std::exp (-std::fmod (sinceBeat, 0.25) / 0.01) * noise (random);
        music[i] = static_cast<float> (tone + kick + hat);
    }

    return music;
}

void processBlock (benchmark::State& st)
{
    const auto parts = static_cast<int> (st.range (0));
    static const auto music = makeMusic();

    TonlarkAudioProcessor processor;
    processor.setTunerAnalysisEnabledPreference ((parts & tuner) != 0);
    processor.setTempoAnalysisEnabledPreference ((parts & tempo) != 0);
    processor.setCorrelationMeterPreference (parts == everything);
    processor.setInputMonitoringEnabled (true);
    processor.prepareToPlay (sampleRate, blockSize);

    if ((parts & tempo) != 0)
        processor.startLiveAudioTempoDetect();
    else
        processor.stopAudioTempoDetect();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t position = 0;
    int block = 0;

    for (auto _ : st)
    {
        st.PauseTiming();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = music[(position + static_cast<size_t> (i)) % music.size()];
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.8f * x);
        }

        position += blockSize;

        if ((parts & tempo) != 0 && ++block % 47 == 0)
            processor.registerTempoTap();

        st.ResumeTiming();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getSample (0, 0));
    }

    processor.releaseResources();
}
} // namespace

BENCHMARK (processBlock)
    ->ArgName ("parts")
    ->Arg (everything)
    ->Arg (tuner)
    ->Arg (tempo)
    ->Arg (nothing)
    ->Unit (benchmark::kMicrosecond)
    ->Repetitions (9)
    ->ReportAggregatesOnly (true);
