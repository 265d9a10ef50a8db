// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A minimal VST 2 host that keeps one prepared instance of the DLL alive in a process of its
// own, for the scene test of two processes (SharedScenePeersTest runs it):
//
//   scene_peer_host DLL AZIMUTH LIFETIME_SECONDS
//
// It sets the instance's azimuth, then runs the thread's message loop, as a host's main thread
// does, until it is killed (or the lifetime is over, so that a test that failed leaves nothing
// behind). It tells its standard output, one line each, that it is ready and every change of
// a parameter and gesture the instance reports to the host:
//
//   ready
//   begin INDEX / automate INDEX VALUE / end INDEX

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using namespace vst;

int fail (const char* message)
{
    std::fprintf (stderr, "scene_peer_host: %s\n", message);
    return 1;
}

void say (const char* format, VstInt32 index, float value = 0.0f)
{
    std::printf (format, (int) index, (double) value);
    std::fflush (stdout);
}

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
            say ("automate %d %.6f\n", index, opt);
            return 1;
        case audioMasterBeginEdit:
            say ("begin %d\n", index);
            return 1;
        case audioMasterEndEdit:
            say ("end %d\n", index);
            return 1;
        case audioMasterGetSampleRate:
            return 48000;
        case audioMasterGetBlockSize:
            return 512;
        default:
            return 0;
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: scene_peer_host DLL AZIMUTH LIFETIME_SECONDS");

    const auto azimuth = (float) std::atof (argv[2]);
    const auto lifetimeMs = (ULONGLONG) std::atoi (argv[3]) * 1000u;

    HMODULE library = LoadLibraryA (argv[1]);
    if (library == nullptr)
        return fail ("cannot load the DLL");

    using EntryPoint = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<EntryPoint> (reinterpret_cast<void*> (GetProcAddress (library, "VSTPluginMain")));
    if (entry == nullptr)
        return fail ("no VSTPluginMain");

    AEffect* effect = entry (hostCallback);
    if (effect == nullptr)
        return fail ("no effect");

    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher (effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    effect->setParameter (effect, 0, azimuth);

    std::printf ("ready\n");
    std::fflush (stdout);

    // The framework's messages (a move asked for by another process among them) come through
    // this thread's queue, the one that loaded the DLL.
    const auto start = GetTickCount64();

    while (GetTickCount64() - start < lifetimeMs)
    {
        MsgWaitForMultipleObjects (0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        effect->dispatcher (effect, effIdle, 0, 0, nullptr, 0.0f);
    }

    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
