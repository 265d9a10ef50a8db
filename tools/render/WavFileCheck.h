// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane::render
{

/** Reads a WAV file's chunk list in our own code before the framework's reader parses it.

    The framework reads a header that promises more audio than the file holds as if the rest
    were silence, takes a file without a data chunk as empty, and sizes its buffers for
    metadata chunks by what their headers say. So the file must be whole: every chunk inside
    the file, a format it can read before the audio data, and all the data the header promises.
    The walk reads 8 bytes per chunk and stops after a bounded number of chunks.
*/
class WavFileCheck
{
public:
    /** True when the stream starts as a WAV file does ("RIFF" or "RF64", then "WAVE"). */
    static bool looksLikeWav (juce::InputStream& stream);

    /** Empty when the file is whole, with the number of frames its data holds; otherwise what
        is wrong, to follow "cannot read <file>: ". Reads from the start of the stream. */
    static juce::String findProblem (juce::InputStream& stream, juce::int64& frames);

    static constexpr int maxChunks = 4096;
};

} // namespace corvane::render
