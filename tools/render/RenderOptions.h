// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane::render
{

/** What one run of the renderer does, with every setting in the editor's display units. */
struct RenderOptions
{
    juce::File input;      // none: the built-in demo signal
    juce::File output;     // none: next to the input, or in the current folder for the demo
    juce::File automation; // none: no automation (the demo brings its own)

    double azimuthDegrees = 0.0;
    double elevationDegrees = 0.0;
    double distanceMetres = 1.0;
    double widthPercent = 0.0;
    double gainDecibels = 0.0;

    int outputConfig = 1; // 0 FuMa, 1 ambiX

    // Headphone output: the B-format through Corvane Monitor's binaural decoder, the listener's
    // head turned by headYawDegrees (positive to the left).
    bool binaural = false;
    double headYawDegrees = 0.0;
    juce::File hrtf;     // a SOFA file to design the decoder from, or none for the built-in set
    int attenuation = 0; // 0 Off, 1..5
    int blockSize = 512;
    int bitsPerSample = 0; // 16, 24, 32 (float), or 0 for the output type's own (OutputFormat)

    bool showHelp = false;
    bool showProgress = true;
};

struct ParsedOptions
{
    RenderOptions options;
    juce::String error; // empty when the command line was valid
};

/** Reads the command line (without the program name). */
ParsedOptions parseRenderOptions (const juce::StringArray& arguments);

/** The usage text printed by --help. */
juce::String getUsageText();

/** Reads a whole string as a finite decimal number ("-1.5", "2e3"); false for anything else,
    hexadecimal, infinity and NaN included. */
bool parseNumber (const juce::String& text, double& result);

} // namespace corvane::render
