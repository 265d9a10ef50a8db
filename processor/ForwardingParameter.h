// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuellmarAudioProcessor;

/** The host's view of one of the processor's five parameters.

    Hosts and format wrappers talk to parameter objects; the processor keeps its parameters
    as normalised values addressed by index. This object forwards every call to the
    processor's index-based operations, so host automation, the GUI's notifying calls and
    gestures all run through the processor's own setParameter.
*/
class ForwardingParameter final : public juce::AudioProcessorParameterWithID
{
public:
    ForwardingParameter (QuellmarAudioProcessor& owner, int parameterIndex, const juce::String& identifier);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    QuellmarAudioProcessor& processor;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardingParameter)
};
