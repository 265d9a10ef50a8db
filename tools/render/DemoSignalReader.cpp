// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DemoSignalReader.h"

#include <cmath>

namespace corvane::render
{

DemoSignalReader::DemoSignalReader() : AudioFormatReader (nullptr, "Corvane demo signal")
{
    sampleRate = demoSampleRate;
    bitsPerSample = 32;
    lengthInSamples = (juce::int64) (demoSampleRate * demoSeconds);
    numChannels = 1;
    usesFloatingPointData = true;
}

float DemoSignalReader::sampleAt (juce::int64 position) noexcept
{
    constexpr double burstPeriod = 0.25;  // four bursts a second
    constexpr double burstLength = 0.12;

    const double seconds = (double) position / demoSampleRate;
    const double intoBurst = std::fmod (seconds, burstPeriod);

    if (intoBurst >= burstLength)
        return 0.0f;

    // Raised-cosine envelope, so the bursts themselves do not click.
    const double envelope = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * intoBurst / burstLength);

    // White noise from a hash of the position.
    auto hash = (juce::uint64) position * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 32;
    const double noise = (double) (hash >> 11) / (double) (1ull << 53) * 2.0 - 1.0;

    const double ping = std::sin (2.0 * juce::MathConstants<double>::pi * 880.0 * intoBurst) * std::exp (-intoBurst * 40.0);

    return (float) (envelope * (0.35 * noise + 0.3 * ping));
}

bool DemoSignalReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    for (int channel = 0; channel < numDestChannels; ++channel)
    {
        if (destChannels[channel] == nullptr)
            continue;

        auto* dest = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto position = startSampleInFile + i;
            dest[i] = position >= 0 && position < lengthInSamples ? sampleAt (position) : 0.0f;
        }
    }

    return true;
}

AutomationScript DemoSignalReader::createCirclingAutomation()
{
    AutomationScript script;
    constexpr double step = 0.02;

    for (double seconds = 0.0; seconds <= demoSeconds; seconds += step)
    {
        const double turn = seconds / demoSeconds;
        script.add ({ seconds, 0, -180.0 + 360.0 * turn });
        script.add ({ seconds, 1, 25.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * turn) });
    }

    return script;
}

} // namespace corvane::render
