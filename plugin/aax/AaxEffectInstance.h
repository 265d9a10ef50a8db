// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AaxObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace corvane::aax
{

/** One instance of the effect as an AAX host drives it: a processor of its own, the host's
    master bypass in front of the processor's parameters, chunks and processing.
*/
class AaxEffectInstance final : public AaxObject<IEffectInstance>
{
public:
    AaxEffectInstance();
    ~AaxEffectInstance() override;

    Result CORVANE_AAX_CALL Prepare (std::uint32_t componentIndex, double sampleRate, std::int32_t maxBlockSize) override;
    Result CORVANE_AAX_CALL Process (const float* const* inputs, float* const* outputs, std::int32_t numSamples) override;

    Result CORVANE_AAX_CALL GetNumParameters (std::uint32_t* count) override;
    Result CORVANE_AAX_CALL GetParameterText (std::uint32_t index, ParameterField field, char* text, std::int32_t capacity) override;
    Result CORVANE_AAX_CALL GetParameterDefault (std::uint32_t index, float* value) override;
    Result CORVANE_AAX_CALL GetParameterValue (std::uint32_t index, float* value) override;
    Result CORVANE_AAX_CALL SetParameterValue (std::uint32_t index, float value) override;

    Result CORVANE_AAX_CALL GetChunk (void* data, std::uint32_t capacity, std::uint32_t* size) override;
    Result CORVANE_AAX_CALL SetChunk (const void* data, std::uint32_t size) override;

private:
    static constexpr std::uint32_t masterBypassIndex = 0;

    /** The processor's parameter behind a host index, or null for the bypass or past the end. */
    juce::AudioProcessorParameter* processorParameter (std::uint32_t index) const;
    bool isParameterIndex (std::uint32_t index) const;

    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioBuffer<float> channels;
    juce::MidiBuffer midi;
    int numInputs = 0;
    int numOutputs = 0;
    int blockCapacity = 0;

    // Prepare sets up the fields above before the host starts processing; these two are also
    // written while it processes.
    std::atomic<bool> prepared { false };
    std::atomic<bool> masterBypass { false };
};

} // namespace corvane::aax
