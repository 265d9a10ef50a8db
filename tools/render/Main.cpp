// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// corvane-render: pans an audio file through Corvane into first-order B-format.

#include "ProgressBar.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "encoder/RelaxedAtomic.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <csignal>
#include <iostream>

namespace
{
// The signal that asked the render to stop, 0 while none has. The handler only stores it; the
// render loop sees it after its block and removes its temporary file.
corvane::RelaxedAtomic<int> interruption { 0 };

extern "C" void noteInterruption (int signalNumber)
{
    interruption = signalNumber;
}

void catchInterruptions()
{
    struct sigaction action
    {
    };
    action.sa_handler = noteInterruption;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART; // the file being written is not cut short by the signal

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
}

/** Ends the process by the signal that interrupted it, as shells expect of a program that
    cleaned up after one (a loop in a script then stops too). */
int endByInterruption (int signalNumber)
{
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
    return 128 + signalNumber;
}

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

    auto summary = "wrote " + report.output.getFullPathName() + ": " + juce::String (report.frames) + " frames, " + juce::String (seconds, 3) + " s at " + juce::String (report.sampleRate, 0) + " Hz, " + (options.binaural ? "binaural, head yaw " + juce::String (options.headYawDegrees, 1) + " degrees" : juce::String (options.outputConfig == 1 ? "ambiX" : "FuMa")) + ", " + report.format.describe() + "; peak " + peaks;

    if (report.clippedSamples > 0)
        summary << "; CLIPPED: " << juce::String (report.clippedSamples) << (report.clippedSamples == 1 ? " sample" : " samples")
                << " beyond 0 dBFS written at full scale (lower --gain"
                << (report.format.type == corvane::render::OutputFormat::Type::wav ? ", or write --bits 32" : "") << ")";

    return summary;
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
    catchInterruptions(); // after the framework, which sets a handler of its own

    if (parsed.options.input == juce::File())
        std::cerr << "corvane-render: no input given, rendering the built-in demo" << std::endl;

    ProgressBar progressBar (parsed.options.showProgress);
    const auto result = Renderer::render (parsed.options, [&] (double fraction)
                                          {
                                              progressBar.update (fraction);
                                              return interruption == 0; });
    progressBar.finish();

    if (result.stopped)
    {
        std::cerr << "corvane-render: interrupted: nothing written" << std::endl;
        return endByInterruption (interruption);
    }

    if (!result.succeeded())
    {
        std::cerr << "corvane-render: " << result.error << std::endl;
        return 1;
    }

    for (const auto& warning : result.warnings)
        std::cerr << "corvane-render: warning: " << warning << std::endl;

    std::cout << "corvane-render: " << describeReport (parsed.options, result.report) << std::endl;
    return 0;
}
