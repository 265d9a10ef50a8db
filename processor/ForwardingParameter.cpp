// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForwardingParameter.h"

#include "NumberText.h"
#include "QuellmarAudioProcessor.h"

// Adapts the processor's indexed values to JUCE parameter objects: it stores no value itself, and
// the constructor may run while the owner is still being built because the name comes from a
// constant table.
ForwardingParameter::ForwardingParameter (QuellmarAudioProcessor& owner, int parameterIndex, const juce::String& identifier)
    : AudioProcessorParameterWithID (juce::ParameterID { identifier, 1 }, owner.getParameterName (parameterIndex)),
      processor (owner),
      index (parameterIndex)
{
}

float ForwardingParameter::getValue() const
{
    return processor.getParameter (index);
}

void ForwardingParameter::setValue (float newValue)
{
    // A NaN or infinite value is ignored there, so getValue then still returns the previous one.
    processor.setParameter (index, newValue);
}

float ForwardingParameter::getDefaultValue() const
{
    return processor.getParameterDefaultValue (index);
}

juce::String ForwardingParameter::getName (int maximumStringLength) const
{
    return processor.getParameterName (index).substring (0, maximumStringLength);
}

juce::String ForwardingParameter::getText (float value, int maximumStringLength) const
{
    // Six digits hide float rounding: 0.9f widens to about 0.89999998 yet reads "0.9".
    return corvane::toSixDigitText ((double) value).substring (0, maximumStringLength);
}

float ForwardingParameter::getValueForText (const juce::String& text) const
{
    // Clamping in double keeps the cast within float range: "1e999" reads as infinity and becomes
    // 3.0e38, which setParameter accepts as finite.
    return (float) juce::jlimit (-3.0e38, 3.0e38, corvane::readLeadingNumber (text));
}
