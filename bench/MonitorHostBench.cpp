// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's cost per instance beside a reference binaural decoder's, both loaded as VST 2
// libraries into this one host and run on the same first-order input, 48 kHz, 512-sample blocks.
// The two take turns in rounds, so that the machine's load falls on both alike; the figures are
// the medians of the rounds, and the one that matters is their ratio.
//
//   corvane_monitor_host_bench [rounds]        (default 15)
//
// The reference is Debian's iem-plugin-suite-vst BinauralDecoder, set to first-order input.
// Without it installed, the program says so and measures the Monitor alone.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using namespace vst;

constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;
constexpr int blocksPerRound = 400;
const char* const referencePath = "/usr/lib/vst/iem.at/libBinauralDecoder.so";

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize:
            return blockSize;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelRealtime;
        default:
            return 0; // no transport, no other answers
    }
}

/** One plug-in instance, with buffers for every channel it has and noise on the first four. */
struct Instance
{
    std::string name;
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;

    bool open (const char* path, const std::string& label)
    {
        name = label;
        void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return false;

        auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (library, "VSTPluginMain"));
        effect = entry != nullptr ? entry (hostCallback) : nullptr;

        if (effect == nullptr)
            return false;

        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);

        unsigned seed = 1;
        inputs.assign ((size_t) effect->numInputs, std::vector<float> (blockSize, 0.0f));
        outputs.assign ((size_t) effect->numOutputs, std::vector<float> (blockSize, 0.0f));

        for (size_t channel = 0; channel < std::min<size_t> (4, inputs.size()); ++channel)
            for (auto& sample : inputs[channel])
                sample = (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / (float) (1u << 24) - 0.5f;

        for (auto& channel : inputs)
            inputPointers.push_back (channel.data());
        for (auto& channel : outputs)
            outputPointers.push_back (channel.data());

        return true;
    }

    void start() { dispatch (effMainsChanged, 0, 1); }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    std::string parameterText (VstInt32 opcode, int index)
    {
        char text[256] {};
        dispatch (opcode, index, 0, text);
        return text;
    }

    /** Sets the parameter whose name contains `part` to the first value whose display contains
        `wanted`; false if there is none. */
    bool choose (const std::string& part, const std::string& wanted)
    {
        for (int index = 0; index < effect->numParams; ++index)
        {
            if (parameterText (effGetParamName, index).find (part) == std::string::npos)
                continue;

            for (int step = 0; step <= 1000; ++step)
            {
                effect->setParameter (effect, index, (float) step / 1000.0f);

                if (parameterText (effGetParamDisplay, index).find (wanted) != std::string::npos)
                    return true;
            }
        }

        return false;
    }

    /** Nanoseconds per sample over one round. */
    double round()
    {
        const auto begin = std::chrono::steady_clock::now();

        for (int block = 0; block < blocksPerRound; ++block)
            effect->processReplacing (effect, inputPointers.data(), outputPointers.data(), blockSize);

        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano> (end - begin).count() / (blocksPerRound * blockSize);
    }

    std::vector<double> rounds;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 15;

    std::vector<Instance> instances (2);

    if (!instances[0].open (CORVANE_MONITOR_VST2_LIBRARY, "Corvane Monitor"))
    {
        std::fprintf (stderr, "cannot load %s: %s\n", CORVANE_MONITOR_VST2_LIBRARY, dlerror());
        return 1;
    }

    if (!instances[1].open (referencePath, "reference BinauralDecoder, order 1"))
    {
        std::printf ("%s is not installed (Debian's iem-plugin-suite-vst): measuring Corvane Monitor alone\n", referencePath);
        instances.pop_back();
    }
    else if (!instances[1].choose ("Order", "1st"))
    {
        std::fprintf (stderr, "the reference decoder has no first-order setting that this program can find\n");
        return 1;
    }

    for (auto& instance : instances)
    {
        instance.start();
        instance.round(); // warm up: first touches of memory, filters made
    }

    for (int r = 0; r < rounds; ++r)
        for (auto& instance : instances)
            instance.rounds.push_back (instance.round());

    std::printf ("48 kHz, %d-sample blocks, median of %d rounds of %d blocks:\n\n", blockSize, rounds, blocksPerRound);
    std::printf ("| decoder | ns per sample | per instance, share of one core in real time |\n|---|---|---|\n");

    for (auto& instance : instances)
    {
        const double ns = median (instance.rounds);
        std::printf ("| %s | %.1f | %.2f %% |\n", instance.name.c_str(), ns, ns * sampleRate * 1.0e-9 * 100.0);
    }

    if (instances.size() == 2)
        std::printf ("\nCorvane Monitor costs %.2f of the reference (goal: at most 0.5)\n",
                     median (instances[0].rounds) / median (instances[1].rounds));

    for (auto& instance : instances)
    {
        instance.dispatch (effMainsChanged, 0, 0);
        instance.dispatch (effClose);
    }

    return 0;
}
