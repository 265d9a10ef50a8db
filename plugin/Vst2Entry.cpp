// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The VST 2 entry point. The framework's own is compiled under another name (see
// plugin/CMakeLists.txt); this one makes the instance through it and then puts Corvane's
// answers in front of the wrapper's dispatcher. A linker version script keeps this the only
// symbol the library exports.

#include "Vst2HostAnswers.h"

using corvane::vst2::AEffect;
using corvane::vst2::audioMasterCallback;

#if defined(_WIN32)
    #define CORVANE_VST2_EXPORT extern "C" __declspec(dllexport)
#else
    #define CORVANE_VST2_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

extern "C" AEffect* corvaneFrameworkVSTPluginMain (audioMasterCallback host);

CORVANE_VST2_EXPORT AEffect* VSTPluginMain (audioMasterCallback host);

CORVANE_VST2_EXPORT AEffect* VSTPluginMain (audioMasterCallback host)
{
    auto* effect = corvaneFrameworkVSTPluginMain (host);

    if (effect != nullptr)
        corvane::Vst2HostAnswers::install (*effect);

    return effect;
}
