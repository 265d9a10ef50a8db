// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OutputFormat.h"
#include "RenderOptions.h"

#include <functional>

namespace corvane::render
{

struct RenderReport
{
    juce::File output;
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    int inputChannels = 0;
    int outputChannels = 4;
    OutputFormat format;
    float peaks[4] {};              // per output channel, linear, before any clipping
    juce::int64 clippedSamples = 0; // written at full scale by an integer format
};

struct RenderResult
{
    juce::String error;         // empty on success
    bool stopped = false;       // the progress callback asked to stop; error says so
    juce::StringArray warnings; // what the user should know about a render that succeeded
    RenderReport report;

    bool succeeded() const noexcept { return error.isEmpty(); }
};

/** Pans a file (or the built-in demo) through the plug-in's processor into a B-format file (WAV,
    FLAC or AIFF, as the output's extension says), or
    with the binaural option on through Corvane Monitor's audio path into headphone stereo (its
    latency taken out, so that the output lines up with the input).

    It drives the processor as a host does: bus layout, prepareToPlay, then processBlock in
    blocks of the chosen size, with parameters set through the host's parameter objects at
    block starts. Memory stays the same whatever the length of the file. The result is
    written to a temporary file next to the target and renamed only once it is complete, so
    a failed or stopped render never leaves a partial file behind.

    Input samples that are not finite numbers (NaN, infinity) are taken as silence, in the
    B-format as in the headphone output, and counted in a warning.
*/
class Renderer
{
public:
    /** Called after each block with the fraction done, 0..1, and once more before the file is
        moved into place; returning false stops the render and removes what it wrote. */
    using ProgressCallback = std::function<bool (double)>;

    static RenderResult render (const RenderOptions& options, const ProgressCallback& progress = {});

    /** Where the output goes when no path was given. */
    static juce::File getDefaultOutputFor (const juce::File& input, bool binaural = false);
};

} // namespace corvane::render
