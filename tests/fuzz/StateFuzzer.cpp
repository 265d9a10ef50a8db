// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Coverage-guided fuzzing of the saved-state reader: whatever bytes a host hands back, restoring
// them must not crash, read outside them or hit undefined behaviour, and saving must still work.

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI framework;

    QuellmarAudioProcessor processor;
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (saved.getSize() <= 8)
        __builtin_trap();

    // Restores move the process-wide window statics; start every input from the same place.
    transparentWindowX = 100;
    transparentWindowY = 100;
    transparentWindowWidth = 535;
    transparentWindowHeight = 320;
    transparentWindowIsVisible = false;
    return 0;
}
