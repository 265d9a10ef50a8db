// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AaxComponentDescription.h"

#include "AaxText.h"

#include <iterator>

namespace corvane::aax
{

namespace
{
    // The same table the VST 2 wrapper offers: {inputs, outputs}, in order.
    constexpr short channelTable[][2] = { JucePlugin_PreferredChannelConfigurations };

    // Each component's plug-in IDs count up from these codes by the component's index.
    constexpr std::uint32_t firstNativePluginId = fourCharCode ("jcaa");
    constexpr std::uint32_t firstAudioSuitePluginId = fourCharCode ("jyaa");

    // Bit n stands for MIDI channel n + 1, so sixteen set bits listen to channels 1 to 16.
    constexpr std::uint32_t allMidiChannels = 0xffff;

    // A Stem's value is its channel count, so comparing the count with the enumerators is enough.
    // 4 passes as quad; 3 has no enumerator and fails.
    constexpr bool hasStem (int numChannels) noexcept
    {
        return numChannels == (int) Stem::mono || numChannels == (int) Stem::stereo || numChannels == (int) Stem::quad;
    }

    constexpr bool everyConfigurationHasStems() noexcept
    {
        for (const auto& configuration : channelTable)
            if (!hasStem (configuration[0]) || !hasStem (configuration[1]))
                return false;

        return true;
    }

    // GetNumber casts channel counts straight to stem values. This check is what makes that valid:
    // a new table row with, say, 3 channels stops the build instead of reaching a host.
    static_assert (everyConfigurationHasStems(), "a stem format for every channel count in the table");

    // Only the last letter moves: component 0 is "jcaa" and component 1 is "jcab". Past 'z' the
    // sum would leave the alphabet. The two series differ in their second letter, so they cannot
    // meet.
    static_assert (std::size (channelTable) < 26, "the plug-in IDs count up within one letter");
} // namespace

// Taken from the table, so a new row adds a component with no other edit here. New rows belong at
// the end, because a component's plug-in IDs follow from its position.
const int AaxComponentDescription::numComponents = (int) std::size (channelTable);

// The index is used unchecked; ACFRegisterComponent and AaxEffectInstance::Prepare both test it
// against numComponents before they get here.
int AaxComponentDescription::numInputs (int componentIndex) noexcept
{
    return channelTable[componentIndex][0];
}

int AaxComponentDescription::numOutputs (int componentIndex) noexcept
{
    return channelTable[componentIndex][1];
}

AaxComponentDescription::AaxComponentDescription (int componentIndex) noexcept
    : index (componentIndex)
{
}

Result AaxComponentDescription::GetText (ComponentField field, char* text, std::int32_t capacity)
{
    // The node name is the only text among the component fields; the others are answered by
    // GetNumber.
    if (field != ComponentField::midiInputNodeName)
        return resultInvalidArgument;

    return copyText (JucePlugin_WantsMidiInput ? JucePlugin_Name : "", text, capacity);
}

Result AaxComponentDescription::GetNumber (ComponentField field, std::uint32_t* value)
{
    // Tested before the field, so a null pointer gives resultNullPointer even for a field that has
    // no number. An unsuitable field leaves the value untouched.
    if (value == nullptr)
        return resultNullPointer;

    const auto offset = (std::uint32_t) index;

    switch (field)
    {
        case ComponentField::inputStem:
            *value = (std::uint32_t) numInputs (index);
            return resultOk;
        case ComponentField::outputStem:
            *value = (std::uint32_t) numOutputs (index);
            return resultOk;
        case ComponentField::manufacturerId:
            *value = JucePlugin_AAXManufacturerCode;
            return resultOk;
        case ComponentField::productId:
            *value = JucePlugin_AAXProductId;
            return resultOk;
        case ComponentField::nativePluginId:
            *value = firstNativePluginId + offset;
            return resultOk;
        case ComponentField::audioSuitePluginId:
            *value = firstAudioSuitePluginId + offset;
            return resultOk;
        // The build setting says what is disabled while the field says what is allowed, so the
        // flag is inverted here and in the next case.
        case ComponentField::bypassAllowed:
            *value = JucePlugin_AAXDisableBypass ? 0 : 1;
            return resultOk;
        case ComponentField::multiMonoOffered:
            *value = JucePlugin_AAXDisableMultiMono ? 0 : 1;
            return resultOk;
        case ComponentField::midiInputChannelMask:
            *value = JucePlugin_WantsMidiInput ? allMidiChannels : 0;
            return resultOk;
        case ComponentField::midiInputNodeName:
        default:
            return resultInvalidArgument;
    }
}

} // namespace corvane::aax
