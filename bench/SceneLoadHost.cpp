// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A plain VST 2 host for measuring what the GUI costs with many instances in one process: it
// loads the built library, makes N instances, prepares them all (the first one makes the scene
// window), restores on the first a saved state that shows the scene window, and then either
// moves every instance's source every 20 ms from a thread of its own, as host automation does,
// or leaves them still. With "hidden" it prepares the instances but leaves the scene window
// hidden, as it is unless the user opens it. With "unprepared" it only makes the instances: no
// scene window and no timer of ours runs, which leaves what the framework's own threads cost on
// their own.
//
// Once everything is set up it prints "ready" and the ids of its own two threads (named
// host-main and host-mover), so that a reader of /proc/<pid>/task can tell them from the
// plug-in's; it quits when its standard input closes or a line arrives on it.
//
//   scene_load_host <library> <instances> moving|still|hidden|unprepared

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 512;

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return 48000;
        case audioMasterGetBlockSize:
            return blockSize;
        default:
            return 0;
    }
}

/** Where instance i's source is at time t (seconds): every source sweeps round the scene. */
void placeSource (AEffect* effect, int i, int count, double t)
{
    const double phase = (double) i / (double) count;
    const double azimuth = std::fmod (phase + 0.1 * t, 1.0);
    const double elevation = 0.5 + 0.3 * std::sin (2.0 * M_PI * (phase + 0.2 * t));
    effect->setParameter (effect, 0, (float) azimuth);
    effect->setParameter (effect, 1, (float) elevation);
}

/** The host's automation thread: every 20 ms it moves every source (or, when still, only wakes). */
void moveSources (const std::vector<AEffect*>& effects, bool moving, const std::atomic<bool>& quit, std::atomic<long>& threadId)
{
    pthread_setname_np (pthread_self(), "host-mover");
    threadId = (long) syscall (SYS_gettid);

    const auto start = std::chrono::steady_clock::now();
    auto next = start;

    while (!quit)
    {
        next += std::chrono::milliseconds (20);
        std::this_thread::sleep_until (next);

        if (!moving)
            continue;

        const double t = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        for (size_t i = 0; i < effects.size(); ++i)
            placeSource (effects[i], (int) i, (int) effects.size(), t);
    }
}

/** The instance's saved state with the scene window marked as shown. */
std::vector<char> stateShowingTheScene (AEffect* effect)
{
    void* data = nullptr;
    const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);

    if (data == nullptr || size <= 8)
        return {};

    std::vector<char> blob (static_cast<const char*> (data), static_cast<const char*> (data) + size);
    const std::string hidden = "<transparentWindowIsVisible>0<";
    const auto found = std::search (blob.begin(), blob.end(), hidden.begin(), hidden.end());

    if (found != blob.end())
        found[(long) hidden.size() - 2] = '1';

    return blob;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: scene_load_host <library> <instances> moving|still|hidden|unprepared\n");
        return 2;
    }

    const int count = std::atoi (argv[2]);
    const bool moving = std::strcmp (argv[3], "moving") == 0;
    const bool prepared = std::strcmp (argv[3], "unprepared") != 0;
    const bool shown = prepared && std::strcmp (argv[3], "hidden") != 0;
    auto* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "scene_load_host: %s\n", dlerror());
        return 1;
    }

    auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (library, "VSTPluginMain"));

    if (entry == nullptr)
        return 1;

    std::vector<AEffect*> effects;

    for (int i = 0; i < count; ++i)
    {
        auto* effect = entry (hostCallback);

        if (effect == nullptr || effect->magic != kEffectMagic)
            return 1;

        effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
        effect->setParameter (effect, 2, 0.2f + 0.6f * (float) (i % 7) / 6.0f);
        effect->setParameter (effect, 3, 0.1f * (float) (i % 5));
        placeSource (effect, i, count, 0.0);

        if (prepared)
            effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);

        effects.push_back (effect);
    }

    if (shown)
    {
        auto blob = stateShowingTheScene (effects.front());

        if (blob.empty())
            return 1;

        effects.front()->dispatcher (effects.front(), effSetChunk, 0, (VstIntPtr) blob.size(), blob.data(), 0.0f);
    }

    // Named only now: threads that the plug-in started from this one took its name with them.
    pthread_setname_np (pthread_self(), "host-main");
    std::atomic<long> moverId { 0 };

    std::atomic<bool> quit { false };
    std::thread mover (moveSources, std::cref (effects), moving, std::cref (quit), std::ref (moverId));

    while (moverId == 0)
        std::this_thread::yield();

    std::printf ("ready %ld %ld\n", (long) syscall (SYS_gettid), moverId.load());
    std::fflush (stdout);

    std::string line;
    std::getline (std::cin, line);

    quit = true;
    mover.join();

    for (auto* effect : effects)
    {
        if (prepared)
            effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);

        effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    }

    return 0;
}
