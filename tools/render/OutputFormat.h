// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace corvane::render
{

/** The file type and sample format of the renderer's output, chosen by the output's extension:
    WAV (16-bit, 24-bit or 32-bit float, float by default), FLAC or AIFF (16-bit or 24-bit,
    24-bit by default). */
struct OutputFormat
{
    enum class Type
    {
        wav,
        flac,
        aiff
    };

    Type type = Type::wav;
    int bitsPerSample = 32;

    /** Picks the format for an output path (none: the default WAV) and a --bits value (0: the
        type's default). False, with a one-line reason, for an extension this program does not
        write or a sample format the type cannot hold. */
    static bool choose (const juce::File& output, int requestedBits, OutputFormat& result, juce::String& error);

    /** Integer samples beyond full scale are written at full scale; float ones are kept. */
    bool clips() const noexcept { return bitsPerSample != 32; }

    /** For example "24-bit FLAC" or "32-bit float WAV". */
    juce::String describe() const;

    /** A writer into destination, which must outlive it; null when the type cannot take the
        rate or the number of channels. The caller keeps the stream, so that it can see whether
        everything the writer wrote, its closing header included, reached the disk. */
    std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::OutputStream& destination, double sampleRate, int numChannels) const;
};

} // namespace corvane::render
