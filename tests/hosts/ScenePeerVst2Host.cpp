// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A minimal VST 2 host that keeps one prepared instance of the library alive in a process of
// its own and renders it, for the scene test of real processes (ScenePeerAudioTest runs it):
//
//   scene_peer_vst2_host LIBRARY AZIMUTH LIFETIME_SECONDS
//
// It sets the instance's azimuth, then plays a steady signal through it block after block, as a
// host's audio thread does, until it is killed (or its lifetime is over, so that a failed test
// leaves nothing behind). On its standard output, one line each: that it is ready, and the
// direction the rendered B-format points to whenever it changes by a tenth of a degree:
//
//   ready
//   heard DEGREES          (atan2 of the Y and X channels, ambiX)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using namespace vst;

constexpr int blockSize = 512;

int fail (const char* message)
{
    std::fprintf (stderr, "scene_peer_vst2_host: %s\n", message);
    return 1;
}

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
            return 1;
        case audioMasterGetSampleRate:
            return 48000;
        case audioMasterGetBlockSize:
            return blockSize;
        default:
            return 0;
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: scene_peer_vst2_host LIBRARY AZIMUTH LIFETIME_SECONDS");

    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return fail (dlerror());

    using EntryPoint = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry (hostCallback) : nullptr;

    if (effect == nullptr)
        return fail ("no effect");

    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->setParameter (effect, 0, (float) std::atof (argv[2]));

    std::printf ("ready\n");
    std::fflush (stdout);

    std::vector<std::vector<float>> inputs ((size_t) effect->numInputs, std::vector<float> (blockSize, 0.5f));
    std::vector<std::vector<float>> outputs ((size_t) effect->numOutputs, std::vector<float> (blockSize));
    std::vector<float*> in, out;

    for (auto& channel : inputs)
        in.push_back (channel.data());

    for (auto& channel : outputs)
        out.push_back (channel.data());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (argv[3]));
    double lastSaid = 1000.0;

    while (std::chrono::steady_clock::now() < end && effect->numOutputs >= 4)
    {
        effect->processReplacing (effect, in.data(), out.data(), blockSize);

        // The block's last sample, once the encoder has glided to where the source is.
        const double y = outputs[1][blockSize - 1], x = outputs[3][blockSize - 1];
        const double heard = std::atan2 (y, x) * 180.0 / M_PI;

        if (std::abs (heard - lastSaid) >= 0.1)
        {
            std::printf ("heard %.2f\n", heard);
            std::fflush (stdout);
            lastSaid = heard;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
