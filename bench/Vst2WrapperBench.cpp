// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// What the VST 2 wrapper adds to every block: processReplacing of the built library, called as
// a host calls it (separate input and output buffers, the transport asked for every block),
// against processBlock of the same processor alone, measured in one run.

#include "BenchReport.h"

#include "processor/QuellmarAudioProcessor.h"
#include "tests/hosts/SharedLibrary.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using namespace vst;

// Two runners push the same repeatable noise through the panner in blocks: runVst2 through the C
// interface of a Vst2Instance, runProcessor straight through the C++ class. Each has a settled and
// a gliding variant, runs 40 untimed blocks first, and then times one block call per iteration,
// with parameter changes kept outside the timed part. The host side shares one file-level
// transport record, which the constructor of Vst2Instance fills and hostCallback advances. The
// main function hands the runs to a reporter and subtracts each processor figure from its wrapper
// counterpart, so a change to one runner's input, block size or parameter walk must be made in the
// other too.
constexpr int blockSize = 512;
constexpr float sampleRate = 48000.0f;

// Lives at file level because hostCallback gives the plug-in its address, so the record must still
// exist after the callback returns.
VstTimeInfo transport {};

/** A host as most are: it answers the transport query of every block with a playing position. */
VstIntPtr VSTCALLBACK hostCallback (vst::AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetTime:
            // Time advances per query, not per processed block: the first query sees position 512,
            // the second 1024. Nothing resets it, so a later instance carries on from where the
            // last one stopped.
            transport.samplePos += blockSize;
            return reinterpret_cast<VstIntPtr> (&transport);
        case audioMasterGetSampleRate:
            return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize:
            return blockSize;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelRealtime;
        default:
            return 0;
    }
}

using EntryPoint = vst::AEffect* (*) (audioMasterCallback);

/** The library built with this program, or the one named by CORVANE_VST2_LIBRARY. */
const char* libraryPath()
{
    // The variable is read at run time, while the fallback of the same name is a macro fixed when
    // the program is compiled.
    const char* path = std::getenv ("CORVANE_VST2_LIBRARY");
    return path != nullptr ? path : CORVANE_VST2_LIBRARY;
}

// The generator is seeded afresh on each call, so both runners get identical samples. The second
// channel continues the sequence of the first and therefore differs from it.
std::vector<std::vector<float>> noise (int channels)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<std::vector<float>> data ((size_t) channels, std::vector<float> (blockSize));

    for (auto& channel : data)
        for (auto& sample : channel)
            sample = uniform (random);

    return data;
}

/** One instance of the built VST 2 library, set up as a host does: stereo in, four out, running. */
class Vst2Instance
{
public:
    // A null effect is how a failed load or a refused entry call shows; the constructor then
    // leaves the transport untouched and the caller has to check before using the instance.
    Vst2Instance()
    {
        // Being static, the library is opened and searched once per process, and later instances
        // reuse the result, even when it is null.
        static auto entry = corvane::test::findFunction<EntryPoint> (corvane::test::openLibrary (libraryPath()), "VSTPluginMain");
        effect = entry != nullptr ? entry (hostCallback) : nullptr;

        if (effect == nullptr)
            return;

        transport.sampleRate = sampleRate;
        transport.tempo = 120.0;
        transport.timeSigNumerator = transport.timeSigDenominator = 4;
        // The flags tell the plug-in which fields of the record it may read, and that the
        // transport is rolling.
        transport.flags = kVstTransportPlaying | kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;

        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);

        // The opcode takes the input arrangement through the integer argument and the output one
        // through the pointer. It is sent before effMainsChanged switches processing on, as a
        // channel layout is agreed while the plug-in is suspended.
        VstSpeakerArrangement in {}, out {};
        in.type = kSpeakerArrStereo;
        in.numChannels = 2;
        out.type = kSpeakerArrUserDefined;
        out.numChannels = 4;
        dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&in), &out);

        dispatch (effMainsChanged, 0, 1);
        dispatch (effStartProcess);
    }

    ~Vst2Instance()
    {
        if (effect == nullptr)
            return;

        // Undoes the constructor's steps in reverse: processing stops, the mains go off, and the
        // effect is closed last, because by VST 2 convention it no longer exists after effClose.
        dispatch (effStopProcess);
        dispatch (effMainsChanged, 0, 0);
        dispatch (effClose);
    }

    vst::AEffect* effect = nullptr;

private:
    // Dereferences effect without a check; the constructor and the destructor both return early
    // when it is null.
    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }
};

/** processReplacing through the wrapper; the azimuth moves every block unless settled. */
void runVst2 (benchmark::State& state, bool gliding)
{
    Vst2Instance instance;

    if (instance.effect == nullptr)
    {
        // Marks the run as failed and leaves before the timing loop, so a library that cannot be
        // loaded yields an error rather than a figure.
        state.SkipWithError ("cannot load the VST 2 library");
        return;
    }

    // The host's buffers laid out as the processor's own buffer below, channel after channel,
    // so that both figures see the same memory.
    const auto noiseChannels = noise (2);
    juce::AudioBuffer<float> inputs (2, blockSize), outputs (4, blockSize);
    outputs.clear();

    for (int c = 0; c < 2; ++c)
        inputs.copyFrom (c, 0, noiseChannels[(size_t) c].data(), blockSize);

    // The outputs are separate memory, so the input survives each call and needs no refilling,
    // unlike in runProcessor.
    float* in[2] { inputs.getWritePointer (0), inputs.getWritePointer (1) };
    float* out[4] { outputs.getWritePointer (0), outputs.getWritePointer (1), outputs.getWritePointer (2), outputs.getWritePointer (3) };
    vst::AEffect* effect = instance.effect;
    effect->setParameter (effect, QuellmarAudioProcessor::widthIndex, 0.5f);

    // 40 blocks of 512 samples are 20480 samples, about 427 ms at 48 kHz, so the width change and
    // the start-up are over before timing begins.
    for (int i = 0; i < 40; ++i)
        effect->processReplacing (effect, in, out, blockSize);

    float value = 0.3f;

    for (auto _ : state)
    {
        if (gliding)
        {
            // Climbs from 0.3 in steps of 0.01 and drops back to 0.3 once past 0.6, so every block
            // gets a new target that stays well inside the 0 to 1 range.
            value = value > 0.6f ? 0.3f : value + 0.01f;
            effect->setParameter (effect, QuellmarAudioProcessor::azimuthIndex, value);
        }

        // Only processReplacing is inside the lambda; the setParameter call above is not counted,
        // though the glide it causes is.
        corvane::bench::timeOnce (state, [&]
                                  { effect->processReplacing (effect, in, out, blockSize); });
        benchmark::DoNotOptimize (out[0]);
    }
}

/** processBlock of the processor alone, in place on a restored buffer, as the wrapper calls it. */
void runProcessor (benchmark::State& state, bool gliding)
{
    // Declared before the processor so that it is destroyed after it: the framework must outlive
    // the objects that use it.
    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::ambisonic (1));
    processor.setBusesLayout (layout);
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 0.5f);

    const auto inputs = noise (2);
    // Four channels serve both directions: the stereo input arrives in the first two, and the four
    // ambisonic outputs of first order overwrite them all.
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;

    // Processing in place destroys the input, so without this each block would be fed the output
    // of the one before. Channels 2 and 3 carry no input and are set to silence.
    auto restore = [&]
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, inputs[(size_t) c].data(), blockSize);

        buffer.clear (2, 0, blockSize);
        buffer.clear (3, 0, blockSize);
    };

    for (int i = 0; i < 40; ++i)
    {
        restore();
        processor.processBlock (buffer, midi);
    }

    float value = 0.3f;

    for (auto _ : state)
    {
        if (gliding)
        {
            value = value > 0.6f ? 0.3f : value + 0.01f;
            processor.setParameter (QuellmarAudioProcessor::azimuthIndex, value);
        }

        // Kept outside the timed lambda, so the copying does not count towards the processor's
        // cost.
        restore();
        corvane::bench::timeOnce (state, [&]
                                  { processor.processBlock (buffer, midi); });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

// The library appends "/manual_time" to the names of runs that use manual time, and main looks
// them up by that full string, so renaming one of these functions means changing the strings there
// as well.
void BM_Vst2Settled (benchmark::State& state) { runVst2 (state, false); }
void BM_Vst2GlidingAzimuth (benchmark::State& state) { runVst2 (state, true); }
void BM_ProcessorSettled (benchmark::State& state) { runProcessor (state, false); }
void BM_ProcessorGlidingAzimuth (benchmark::State& state) { runProcessor (state, true); }
void BM_TimerOverhead (benchmark::State& state) { corvane::bench::timerOverhead (state); }
} // namespace

// The "min" statistic is taken across repetitions of a run, so it needs more than one repetition
// to appear.
BENCHMARK (BM_TimerOverhead)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_ProcessorSettled)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_Vst2Settled)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_ProcessorGlidingAzimuth)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_Vst2GlidingAzimuth)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);

int main (int argc, char** argv)
{
    corvane::bench::stayOffScreen();
    // Takes the benchmark library's own flags out of argc and argv, and has to come before the
    // runs so that filters and repetitions apply.
    benchmark::Initialize (&argc, argv);
    corvane::bench::RatioReporter reporter (blockSize,
                                            "BM_TimerOverhead",
                                            { { "BM_ProcessorSettled/manual_time", "x processBlock settled" },
                                              { "BM_ProcessorGlidingAzimuth/manual_time", "x processBlock gliding" } });
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();

    // The figures are per block, not per sample: net times of 2100 ns and 2000 ns would print 100
    // ns. As a difference of two measurements it can come out negative when the wrapper's share is
    // smaller than the noise.
    std::printf ("\nwrapper's own cost per %d-sample block: settled %.0f ns, gliding %.0f ns\n",
                 blockSize,
                 reporter.netNsPerIteration ("BM_Vst2Settled/manual_time") - reporter.netNsPerIteration ("BM_ProcessorSettled/manual_time"),
                 reporter.netNsPerIteration ("BM_Vst2GlidingAzimuth/manual_time") - reporter.netNsPerIteration ("BM_ProcessorGlidingAzimuth/manual_time"));
    benchmark::Shutdown();
    return 0;
}
