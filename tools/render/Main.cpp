// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// corvane-render: pans an audio file through Corvane into first-order B-format.

#include "ProgressBar.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
juce::String formatPeak (float peak)
{
    if (peak <= 0.0f)
        return "-inf dBFS";

    return juce::String (20.0 * std::log10 ((double) peak), 1) + " dBFS";
}

juce::String describeReport (const corvane::render::RenderOptions& options, const corvane::render::RenderReport& report)
{
    const char* names = options.binaural ? "LR" : options.outputConfig == 1 ? "WYZX"
                                                                            : "WXYZ";
    juce::String peaks;

    for (int channel = 0; channel < report.outputChannels; ++channel)
        peaks << (channel > 0 ? ", " : "") << names[channel] << " " << formatPeak (report.peaks[channel]);

    const double seconds = report.sampleRate > 0.0 ? (double) report.frames / report.sampleRate : 0.0;

    return "wrote " + report.output.getFullPathName() + ": " + juce::String (report.frames) + " frames, " + juce::String (seconds, 3) + " s at " + juce::String (report.sampleRate, 0) + " Hz, " + (options.binaural ? "binaural, head yaw " + juce::String (options.headYawDegrees, 1) + " degrees" : juce::String (options.outputConfig == 1 ? "ambiX" : "FuMa")) + ", " + (options.bitsPerSample == 32 ? "32-bit float" : "24-bit") + "; peak " + peaks;
}
} // namespace

int main (int argc, char* argv[])
{
    using namespace corvane::render;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseRenderOptions (arguments);

    if (parsed.error.isNotEmpty())
    {
        std::cerr << "corvane-render: " << parsed.error << std::endl;
        return 2;
    }

    if (parsed.options.showHelp)
    {
        std::cout << getUsageText();
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI framework;

    if (parsed.options.input == juce::File())
        std::cerr << "corvane-render: no input given, rendering the built-in demo" << std::endl;

    ProgressBar progressBar (parsed.options.showProgress);
    const auto result = Renderer::render (parsed.options, [&] (double fraction)
                                          { progressBar.update (fraction); });
    progressBar.finish();

    if (!result.succeeded())
    {
        std::cerr << "corvane-render: " << result.error << std::endl;
        return 1;
    }

    std::cout << "corvane-render: " << describeReport (parsed.options, result.report) << std::endl;
    return 0;
}
