// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AaxEffectInstance.h"

#include "AaxComponentDescription.h"
#include "AaxText.h"

#include <cstring>
#include <limits>

// Declared outside the namespace so that it names the global function that the framework expects a
// plug-in to define.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace corvane::aax
{

namespace
{
    constexpr const char* masterBypassIdentifier = "MasterBypassID";
    constexpr const char* masterBypassName = "Master Bypass";

    // Host parameter names are short labels; this is only a bound for the copy.
    constexpr int longestParameterName = 1024;

    // The format is announced before construction because the processor's base class picks it up
    // in its constructor. It is set back afterwards so that a processor made later by other code
    // is not marked as AAX.
    std::unique_ptr<juce::AudioProcessor> createProcessor()
    {
        // As the framework's own wrappers do, so that the processor knows its host's format.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
        std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return created;
    }
} // namespace

AaxEffectInstance::AaxEffectInstance()
    : processor (createProcessor())
{
    // Reported only once the processor exists; the destructor undoes the two steps in reverse
    // order.
    AaxModule::instanceCreated();
}

AaxEffectInstance::~AaxEffectInstance()
{
    if (prepared.load (std::memory_order_relaxed))
        processor->releaseResources();

    // Members are destroyed after the destructor's body, so without this explicit reset the module
    // would be told that the instance is gone while its processor still lived.
    processor.reset();
    AaxModule::instanceDestroyed();
}

// Arguments are checked before anything changes, so an invalid call leaves an earlier preparation
// in force. After that the old preparation is given up, and a refused layout leaves the instance
// unprepared until a later call succeeds.
Result AaxEffectInstance::Prepare (std::uint32_t componentIndex, double sampleRate, std::int32_t maxBlockSize)
{
    // Written as !(sampleRate > 0.0) because a NaN fails every comparison: sampleRate <= 0.0 would
    // let it through.
    if (componentIndex >= (std::uint32_t) AaxComponentDescription::numComponents || !(sampleRate > 0.0) || maxBlockSize <= 0)
        return resultInvalidArgument;

    // The exchange clears the flag and tells whether resources are held, so each successful
    // prepareToPlay is matched by one releaseResources.
    if (prepared.exchange (false, std::memory_order_relaxed))
        processor->releaseResources();

    const int inputs = AaxComponentDescription::numInputs ((int) componentIndex);
    const int outputs = AaxComponentDescription::numOutputs ((int) componentIndex);

    auto layout = processor->getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::canonicalChannelSet (inputs);

    // The processor's own output set (first-order ambisonics) stays while its size fits.
    if (layout.getMainOutputChannels() != outputs)
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::discreteChannels (outputs);

    // The processor has the last word on the layout. The fields below are set only after it
    // agrees.
    if (!processor->setBusesLayout (layout))
        return resultFailed;

    numInputs = inputs;
    numOutputs = outputs;
    blockCapacity = maxBlockSize;
    // One buffer serves both directions, so it needs the larger count: 2 inputs and 4 outputs take
    // 4 channels. Allocating the largest block here is what lets Process shrink the buffer without
    // allocating.
    channels.setSize (juce::jmax (inputs, outputs), maxBlockSize);
    midi.ensureSize (256);

    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor->prepareToPlay (sampleRate, maxBlockSize);
    // Set last, because Process takes this flag as leave to use the buffer and the processor.
    prepared.store (true, std::memory_order_relaxed);
    return resultOk;
}

Result AaxEffectInstance::Process (const float* const* inputs, float* const* outputs, std::int32_t numSamples)
{
    if (!prepared.load (std::memory_order_relaxed))
        return resultUnexpected;

    if (inputs == nullptr || outputs == nullptr)
        return resultNullPointer;

    // A block above the capacity would force an allocation during processing. Zero samples are
    // accepted.
    if (numSamples < 0 || numSamples > blockCapacity)
        return resultInvalidArgument;

    // The processor works in place on one buffer, as the framework's wrappers hand it over:
    // inputs first, the remaining channels cleared. Resizing within the capacity allocates nothing.
    channels.setSize (channels.getNumChannels(), numSamples, false, false, true);

    // With 1 input and 4 outputs, channel 0 is copied and channels 1 to 3 are cleared, which
    // removes what the previous block left there. All inputs are read before any output is
    // written, so the host may pass the same memory for both.
    for (int channel = 0; channel < channels.getNumChannels(); ++channel)
    {
        if (channel < numInputs)
            channels.copyFrom (channel, 0, inputs[channel], numSamples);
        else
            channels.clear (channel, 0, numSamples);
    }

    // The processor may have left events in the buffer during the previous block; each block
    // starts with none.
    midi.clear();

    {
        // The framework changes the suspended state under this same lock, so the state tested here
        // holds until the block is done.
        const juce::ScopedLock lock (processor->getCallbackLock());

        if (processor->isSuspended())
            channels.clear();
        else if (masterBypass.load (std::memory_order_relaxed))
            processor->processBlockBypassed (channels, midi);
        else
            processor->processBlock (channels, midi);
    }

    for (int channel = 0; channel < numOutputs; ++channel)
        std::memcpy (outputs[channel], channels.getReadPointer (channel), sizeof (float) * (size_t) numSamples);

    return resultOk;
}

bool AaxEffectInstance::isParameterIndex (std::uint32_t index) const
{
    // Once this is true for an index other than the bypass, processorParameter gives a non-null
    // result; the accessors below rely on that and do not test again.
    return index == masterBypassIndex || processorParameter (index) != nullptr;
}

juce::AudioProcessorParameter* AaxEffectInstance::processorParameter (std::uint32_t index) const
{
    const auto& parameters = processor->getParameters();

    // Host indices are one ahead of the processor's. With 5 parameters, 5 is valid and reads
    // element 4, while 6 gives null.
    if (index == masterBypassIndex || index > (std::uint32_t) parameters.size())
        return nullptr;

    return parameters[(int) index - 1];
}

Result AaxEffectInstance::GetNumParameters (std::uint32_t* count)
{
    if (count == nullptr)
        return resultNullPointer;

    *count = 1 + (std::uint32_t) processor->getParameters().size();
    return resultOk;
}

Result AaxEffectInstance::GetParameterText (std::uint32_t index, ParameterField field, char* text, std::int32_t capacity)
{
    if (!isParameterIndex (index) || (field != ParameterField::identifier && field != ParameterField::name))
        return resultInvalidArgument;

    if (index == masterBypassIndex)
        return copyText (field == ParameterField::identifier ? masterBypassIdentifier : masterBypassName, text, capacity);

    auto* parameter = processorParameter (index);

    if (field == ParameterField::name)
        return copyText (parameter->getName (longestParameterName).toRawUTF8(), text, capacity);

    // Parameters without an identifier of their own are known by their position.
    const auto* withIdentifier = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter);
    // Kept in a local because toRawUTF8 points into the string, which has to outlive the copy. The
    // fallback is the processor's own position: host index 3 gives "2".
    const auto identifier = withIdentifier != nullptr ? withIdentifier->getParameterID() : juce::String (parameter->getParameterIndex());
    return copyText (identifier.toRawUTF8(), text, capacity);
}

Result AaxEffectInstance::GetParameterDefault (std::uint32_t index, float* value)
{
    if (value == nullptr)
        return resultNullPointer;

    if (!isParameterIndex (index))
        return resultInvalidArgument;

    *value = index == masterBypassIndex ? 0.0f : processorParameter (index)->getDefaultValue();
    return resultOk;
}

Result AaxEffectInstance::GetParameterValue (std::uint32_t index, float* value)
{
    if (value == nullptr)
        return resultNullPointer;

    if (!isParameterIndex (index))
        return resultInvalidArgument;

    if (index == masterBypassIndex)
        *value = masterBypass.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    else
        *value = processorParameter (index)->getValue();

    return resultOk;
}

// The bypass is a switch, so the value is cut at one half: 0.5 turns it on, 0.49 turns it off.
// Other values go to the parameter through setValue, which does not report the change back to the
// host that made it.
Result AaxEffectInstance::SetParameterValue (std::uint32_t index, float value)
{
    if (!isParameterIndex (index))
        return resultInvalidArgument;

    if (index == masterBypassIndex)
        masterBypass.store (value >= 0.5f, std::memory_order_relaxed);
    else
        processorParameter (index)->setValue (value);

    return resultOk;
}

// Meant to be called twice: with null data to learn the size, then with a buffer. The state is
// built afresh each time, so the second size can differ if parameters moved in between.
Result AaxEffectInstance::GetChunk (void* data, std::uint32_t capacity, std::uint32_t* size)
{
    if (size == nullptr)
        return resultNullPointer;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    *size = (std::uint32_t) state.getSize();

    if (data == nullptr)
        return resultOk;

    // The size is already stored at this point, so a refused host knows how much to allocate.
    if (capacity < state.getSize())
        return resultBufferTooSmall;

    state.copyTo (data, 0, state.getSize());
    return resultOk;
}

Result AaxEffectInstance::SetChunk (const void* data, std::uint32_t size)
{
    if (data == nullptr && size > 0)
        return resultNullPointer;

    // The processor takes the size as an int; anything above 2147483647 would turn negative in the
    // cast below.
    if (size > (std::uint32_t) std::numeric_limits<int>::max())
        return resultInvalidArgument;

    processor->setStateInformation (data, (int) size);
    return resultOk;
}

} // namespace corvane::aax
