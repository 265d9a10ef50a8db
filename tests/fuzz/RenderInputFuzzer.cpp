// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Coverage-guided fuzzing of the renderer's input: whatever bytes a file holds (a WAV, AIFF or
// FLAC file, damaged or not), rendering it goes the way a user's file goes, and must either
// render or fail with a message, without crashing, reading outside the file or hitting undefined
// behaviour.

#include "Renderer.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never shut down: the fuzzer ends by exit(), in whose static destructors the framework's
    // own shutdown list may already be gone.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
    static const juce::File folder = []
    {
        auto made = juce::File::createTempFile ("corvane-render-fuzz");
        made.createDirectory();
        return made;
    }();

    const auto input = folder.getChildFile ("input.wav");
    input.replaceWithData (data, size);

    corvane::render::RenderOptions options;
    options.input = input;
    options.output = folder.getChildFile ("output.wav");
    options.showProgress = false;
    options.output.deleteFile();

    const auto result = corvane::render::Renderer::render (options);

    // Success is a file written; failure (which says why) leaves nothing behind.
    if (result.succeeded() != options.output.existsAsFile())
        __builtin_trap();

    return 0;
}
