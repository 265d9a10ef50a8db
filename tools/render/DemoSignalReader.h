// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "AutomationScript.h"

namespace corvane::render
{

/** The built-in demo: eight seconds of mono noise bursts, each opened by a soft ping.

    Every sample is computed from its position alone, so the reader needs no file and no
    memory that grows with the length.
*/
class DemoSignalReader final : public juce::AudioFormatReader
{
public:
    static constexpr double demoSampleRate = 48000.0;
    static constexpr double demoSeconds = 8.0;

    DemoSignalReader();

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The demo's own movement: one turn around the listener, rising and falling gently. */
    static AutomationScript createCirclingAutomation();

    static float sampleAt (juce::int64 position) noexcept;
};

} // namespace corvane::render
