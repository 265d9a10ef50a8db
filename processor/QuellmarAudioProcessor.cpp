// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "QuellmarAudioProcessor.h"

#include "ForwardingParameter.h"
#include "NumberText.h"
#include "SavedState.h"
#include "SceneRegistry.h"
#include "editor/QuellmarAudioProcessorEditor.h"
#include "remote/RemoteControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
struct ParameterInfo
{
    const char* name;
    const char* identifier;
    float defaultValue;
};

constexpr ParameterInfo parameterInfo[QuellmarAudioProcessor::numParameters] {
    { "Azimuth", "azimuth", 0.5f },
    { "Elevation", "elevation", 0.5f },
    { "Distance", "distance", 0.25f },
    { "Width", "width", 0.0f },
    { "Gain", "gain", 0.9f },
};

bool isParameterIndex (int index) noexcept
{
    return index >= 0 && index < QuellmarAudioProcessor::numParameters;
}

constexpr float meterFloorDb = -60.0f;
constexpr float meterCeilingDb = 10.0f;
constexpr float gainTolerance = 1.0e-6f;
} // namespace

//==============================================================================
QuellmarAudioProcessor::QuellmarAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::ambisonic (1), true))
{
    for (int index = 0; index < numParameters; ++index)
        addParameter (new ForwardingParameter (*this, index, parameterInfo[index].identifier));

    // Defaults go through the notifying path in this order; Distance and Width re-apply
    // Elevation and Azimuth, so both encoders end at azimuth 0, elevation 0, distance 0.25.
    setParameterNotifyingHost (gainIndex, 0.9f);
    setParameterNotifyingHost (azimuthIndex, 0.5f);
    setParameterNotifyingHost (elevationIndex, 0.5f);
    setParameterNotifyingHost (distanceIndex, 0.25f);
    setParameterNotifyingHost (widthIndex, 0.0f);

    elevationFloor = 0.0f;
    targetGain = 1.0f;
    currentGain = 1.0f;

    for (auto& level : inputLevels)
        level = 0.0f;

    for (auto& level : outputLevels)
        level = 0.0f;

    idxGUI = 0;

    idxOutputConfig = 1;
    firstEncoder.setOutputConfig (1);
    secondEncoder.setOutputConfig (1);

    // -1 is no valid choice, so the call below applies exponent 0 and re-applies the distance.
    idxDistAttenuationFactor = -1;
    setIdxDistAttenuationFactor (0);

    editorNeedsUpdate = true;
    sceneNeedsUpdate = true;

    sceneRegistry.add (*this);
    corvane::RemoteControl::instanceCreated (wrapperType);

    widgetColour = defaultWidgetColour;
    widgetIsVisible = true;
}

QuellmarAudioProcessor::~QuellmarAudioProcessor()
{
    // First of all: once this returns, the scene neither reads nor calls this processor.
    if (sceneRegistry.remove (*this))
        deleteSceneWindowIfUnused();

    corvane::RemoteControl::instanceDestroyed (wrapperType);
}

const juce::String QuellmarAudioProcessor::getName() const
{
    return "Corvane";
}

//==============================================================================
const juce::String QuellmarAudioProcessor::getParameterName (int index)
{
    return isParameterIndex (index) ? juce::String (parameterInfo[index].name) : juce::String();
}

float QuellmarAudioProcessor::getParameter (int index)
{
    return isParameterIndex (index) ? parameterValues[index].load() : 0.0f;
}

const juce::String QuellmarAudioProcessor::getParameterText (int index)
{
    return isParameterIndex (index) ? corvane::toSixDigitText ((double) parameterValues[index].load()) : juce::String();
}

float QuellmarAudioProcessor::getParameterDefaultValue (int index)
{
    return isParameterIndex (index) ? parameterInfo[index].defaultValue : 0.0f;
}

void QuellmarAudioProcessor::setParameter (int index, float v)
{
    switch (index)
    {
        case azimuthIndex:
        {
            parameterValues[azimuthIndex] = v;
            const float spread = parameterValues[widthIndex] * 0.25f;
            const double centre = 0.5 - (double) v;
            firstEncoder.setAzimuth ((float) (centre + (double) spread));
            secondEncoder.setAzimuth ((float) (centre - (double) spread));
            break;
        }

        case elevationIndex:
        {
            parameterValues[elevationIndex] = v;
            const float floor = elevationFloor;
            const float halfTurns = (float) ((double) (v > floor ? v : floor) - 0.5);
            firstEncoder.setElevation (halfTurns);
            secondEncoder.setElevation (halfTurns);
            break;
        }

        case distanceIndex:
            parameterValues[distanceIndex] = v;
            firstEncoder.setDistance (v);
            secondEncoder.setDistance (v);
            // Inside 1 m the source rises, reaching straight overhead at distance 0.
            elevationFloor = v < 0.25f ? (0.25f - v) * 4.0f : 0.0f;
            setParameter (elevationIndex, parameterValues[elevationIndex]);
            break;

        case widthIndex:
            parameterValues[widthIndex] = v;
            setParameter (azimuthIndex, parameterValues[azimuthIndex]);
            break;

        case gainIndex:
        {
            parameterValues[gainIndex] = v;
            const float decibels = v * 100.0f - 90.0f;
            targetGain = decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
            break;
        }

        default:
            return;
    }

    editorNeedsUpdate = true;
    sceneNeedsUpdate = true;
}

void QuellmarAudioProcessor::setParameterNotifyingHost (int index, float newValue)
{
    if (auto* parameter = getParameters()[index])
        parameter->setValueNotifyingHost (newValue);
}

void QuellmarAudioProcessor::beginParameterChangeGesture (int index)
{
    if (auto* parameter = getParameters()[index])
        parameter->beginChangeGesture();
}

void QuellmarAudioProcessor::endParameterChangeGesture (int index)
{
    if (auto* parameter = getParameters()[index])
        parameter->endChangeGesture();
}

void QuellmarAudioProcessor::setDirectionNotifyingHost (float azimuth, float elevation)
{
    setParameterNotifyingHost (azimuthIndex, azimuth);
    setParameterNotifyingHost (elevationIndex, elevation);
}

//==============================================================================
void QuellmarAudioProcessor::setIdxOutputConfig (int index)
{
    idxOutputConfig = index;
    firstEncoder.setOutputConfig (index);
    secondEncoder.setOutputConfig (index);
    editorNeedsUpdate = true;
}

void QuellmarAudioProcessor::setIdxDistAttenuationFactor (int index)
{
    if (index == idxDistAttenuationFactor)
        return;

    idxDistAttenuationFactor = index;
    const float exponent = (float) index / 3.0f;
    firstEncoder.setDistanceAttenuationFactor (exponent);
    secondEncoder.setDistanceAttenuationFactor (exponent);
    setParameter (distanceIndex, parameterValues[distanceIndex]);
}

//==============================================================================
const juce::String QuellmarAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String QuellmarAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

bool QuellmarAudioProcessor::isInputChannelStereoPair (int) const
{
    return true;
}

bool QuellmarAudioProcessor::isOutputChannelStereoPair (int) const
{
    return true;
}

bool QuellmarAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int inputs = layouts.getMainInputChannels();

    if ((inputs != 1 && inputs != 2) || layouts.getMainOutputChannels() != 4)
        return false;

    // The VST 3 wrapper reorders the channels of named speaker layouts (a 3.1 layout's LFE, a
    // quad's surrounds) to its own order, which would scramble W, Y, Z and X. Only the ambisonic
    // layout and plain, unnamed channels keep our order there.
    if (wrapperType == wrapperType_VST3)
    {
        const auto output = layouts.getMainOutputChannelSet();
        return output == juce::AudioChannelSet::ambisonic (1) || output.isDiscreteLayout();
    }

    return true;
}

juce::AudioProcessorEditor* QuellmarAudioProcessor::createEditor()
{
    return new QuellmarAudioProcessorEditor (*this);
}

//==============================================================================
void QuellmarAudioProcessor::prepareToPlay (double, int)
{
    createSceneWindowIfNeeded();

    // The host has finished setting this instance up: the scene may drive it now.
    sceneRegistry.setPrepared (*this, true);
}

void QuellmarAudioProcessor::releaseResources()
{
    // Hosts release an instance before they take it apart; the scene lets go of it first.
    sceneRegistry.setPrepared (*this, false);
}

void QuellmarAudioProcessor::measureLevel (const float* samples, int numSamples, corvane::RelaxedAtomic<float>& meter) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, juce::jmax (numSamples, 0));
    const float peak = juce::jmax (-range.getStart(), range.getEnd());

    // A peak that is NaN (a host fed NaN into the input) reads as silence and infinity as the
    // ceiling, so the meter can never stick on a value that is not a number.
    float decibels = meterFloorDb;

    if (peak > 0.0f)
        decibels = juce::jlimit (meterFloorDb, meterCeilingDb, 20.0f * std::log10 (peak));

    const float position = (decibels - 10.0f) / 70.0f;
    meter = (float) (0.1 * ((double) position + 1.0) + 0.9 * (double) meter.load());
}

void QuellmarAudioProcessor::applyOutputGain (float* const* channels, int numSamples) noexcept
{
    const float target = targetGain;
    float gain = currentGain;

    if (std::abs (gain - target) > gainTolerance)
    {
        // The glide runs through the whole block once it has started. Each step waits for the
        // one before, so the multiplies ride along in the same loop for free.
        float* c0 = channels[0];
        float* c1 = channels[1];
        float* c2 = channels[2];
        float* c3 = channels[3];
        const double targetShare = (double) target * 0.005;

        for (int i = 0; i < numSamples; ++i)
        {
            gain = (float) ((double) gain * 0.995 + targetShare);
            c0[i] *= gain;
            c1[i] *= gain;
            c2[i] *= gain;
            c3[i] *= gain;
        }
    }
    else
    {
        gain = target;

        for (int channel = 0; channel < 4; ++channel)
        {
            float* samples = channels[channel];

            for (int i = 0; i < numSamples; ++i)
                samples[i] *= gain;
        }
    }

    currentGain = gain;
}

void QuellmarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numChannels = buffer.getNumChannels();

    // A host that hands over fewer than the four B-format channels gets silence.
    if (numChannels < 4)
    {
        buffer.clear();
        return;
    }

    const int n = juce::jmin (buffer.getNumSamples(), maxBlockSize);
    const int numInputs = getTotalNumInputChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < 2; ++i)
        measureLevel (channels[i < numInputs ? i : 0], n, inputLevels[i]);

    // Input 0 feeds the first encoder, input 1 (input 0 again on a mono track) the second.
    // Both inputs are also outputs; the pair encode copies them before writing anything.
    const float* secondInput = channels[numInputs == 1 ? 0 : 1];
    corvane::FirstOrderEncoder::encodePair (firstEncoder, channels[0], secondEncoder, secondInput, channels, n);

    applyOutputGain (channels, juce::jmax (n, 0));

    for (int i = 0; i < 4; ++i)
        measureLevel (channels[i], n, outputLevels[i]);

    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), numChannels);

    for (int channel = 4; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, n);
}

void QuellmarAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = getTotalNumInputChannels(); channel < numOutputs; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

//==============================================================================
void QuellmarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedState::write (*this, destData);
}

void QuellmarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SavedState::restore (*this, data, sizeInBytes);
}

//==============================================================================
namespace
{
thread_local QuellmarAudioProcessor* lastCreatedOnThisThread = nullptr;
} // namespace

QuellmarAudioProcessor* QuellmarAudioProcessor::takeLastCreatedOnThisThread() noexcept
{
    return std::exchange (lastCreatedOnThisThread, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new QuellmarAudioProcessor();
    lastCreatedOnThisThread = processor;
    return processor;
}
