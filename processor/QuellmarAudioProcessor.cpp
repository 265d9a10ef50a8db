// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "QuellmarAudioProcessor.h"

#include "ForwardingParameter.h"
#include "NumberText.h"
#include "SavedState.h"
#include "SceneRegistry.h"
#include "editor/QuellmarAudioProcessorEditor.h"
#include "encoder/SourcePairRenderer.h"
#include "remote/RemoteControl.h"
#include "scene/MachineScene.h"

#include <algorithm>
#include <cfloat>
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

// The processor whose changes on this thread the host is not told of: one being built or
// restoring a state the host handed over.
thread_local const QuellmarAudioProcessor* quietOnThisThread = nullptr;

struct QuietScope
{
    explicit QuietScope (const QuellmarAudioProcessor& processor) noexcept
        : previous (std::exchange (quietOnThisThread, &processor))
    {
    }
    ~QuietScope() { quietOnThisThread = previous; }

    const QuellmarAudioProcessor* const previous;
};
} // namespace

//==============================================================================
QuellmarAudioProcessor::QuellmarAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::ambisonic (1), true))
{
    // Made here, on the thread that builds the processor, so that other threads only copy it.
    weakThis = this;

    const QuietScope quiet (*this);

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

    setIdxOutputConfig (1);

    // -1 is no valid choice, so the call below applies exponent 0 and re-applies the distance.
    idxDistAttenuationFactor = -1;
    setIdxDistAttenuationFactor (0);

    editorNeedsUpdate = true;
    sceneNeedsUpdate = true;

    sceneRegistry.add (*this);
    corvane::RemoteControl::instanceCreated (wrapperType);

    // The scene of the whole computer is for instances that a host made.
    if (wrapperType != wrapperType_Undefined)
        MachineScene::instanceCreated();

    // The Standalone wrapper holds its instance from here until it deletes it, on the message
    // thread, whether or not an audio device ever starts: the scene and remote control need no
    // audio. Its window is made once the message loop runs, after the wrapper has restored the
    // state that says whether it is shown.
    if (wrapperType == wrapperType_Standalone)
    {
        sceneRegistry.setPrepared (*this, true);

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync (createSceneWindowIfNeeded);
    }

    widgetColour = defaultWidgetColour;
    widgetIsVisible = true;
}

QuellmarAudioProcessor::~QuellmarAudioProcessor()
{
    // A notifying call under way stops at its next listener; on the message thread it may be
    // the one in which the host is deleting us.
    *hostLetGo = hostLetGo->load() + 1;

    // Then: once this returns, the scene neither reads nor calls this processor.
    if (sceneRegistry.remove (*this))
        deleteSceneWindowIfUnused();

    corvane::RemoteControl::instanceDestroyed (wrapperType);

    if (wrapperType != wrapperType_Undefined)
        MachineScene::instanceDestroyed();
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
    // A value that is not a number, or infinite, would make every output NaN (the cosine of
    // infinity, zero times infinity): it is ignored and the parameter keeps its value.
    if (!std::isfinite (v) || !isParameterIndex (index))
        return;

    parameterValues[index] = v;
    noteSettingWritten();
    applySettings();

    editorNeedsUpdate = true;
    sceneNeedsUpdate = true;
}

void QuellmarAudioProcessor::noteSettingWritten() noexcept
{
    // Release: a pass that sees the new count also sees the value stored before it.
    settingWrites.fetch_add (1, std::memory_order_release);
}

void QuellmarAudioProcessor::applySettings() noexcept
{
    // The host may automate on the audio thread while the editor, the scene or remote control
    // changes values on the message thread, and most encoder settings depend on several values
    // (Width spreads the Azimuth, Distance raises the Elevation). Each pass recomputes them all
    // from the stored values; a pass that another write overlapped runs again, so the last pass
    // to finish applies the latest values whatever the interleaving. The fences order this
    // pass's stores before its second look at the count, against the other writer's count
    // increment before its reads; a second pass happens only when another thread's write landed.
    for (;;)
    {
        const auto before = settingWrites.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_seq_cst);

        applySettingsOnce();

        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (settingWrites.load (std::memory_order_relaxed) == before)
            return;
    }
}

void QuellmarAudioProcessor::applySettingsOnce() noexcept
{
    const float azimuth = parameterValues[azimuthIndex];
    const float elevation = parameterValues[elevationIndex];
    const float distance = parameterValues[distanceIndex];
    const float width = parameterValues[widthIndex];
    const float gainValue = parameterValues[gainIndex];
    const int outputConfig = idxOutputConfig;
    const float exponent = (float) idxDistAttenuationFactor.load() / 3.0f;

    for (auto* encoder : { &firstEncoder, &secondEncoder })
    {
        encoder->setOutputConfig (outputConfig);
        encoder->setDistanceAttenuationFactor (exponent);
        encoder->setDistance (distance);
    }

    // Inside 1 m the source rises, reaching straight overhead at distance 0.
    const float floor = distance < 0.25f ? (0.25f - distance) * 4.0f : 0.0f;
    elevationFloor = floor;

    const float halfTurns = (float) ((double) (elevation > floor ? elevation : floor) - 0.5);
    firstEncoder.setElevation (halfTurns);
    secondEncoder.setElevation (halfTurns);

    // Width spreads the two sources symmetrically around the Azimuth; the first gets the larger angle.
    const float spread = width * 0.25f;
    const double centre = 0.5 - (double) azimuth;
    firstEncoder.setAzimuth ((float) (centre + (double) spread));
    secondEncoder.setAzimuth ((float) (centre - (double) spread));

    const float decibels = gainValue * 100.0f - 90.0f;

    // Beyond about +770 dB (a hand-edited Gain near 8.6) the power overflows; the gain then
    // stays at the largest float, so that silence stays silent.
    targetGain = decibels > -100.0f ? std::min (std::pow (10.0f, decibels * 0.05f), FLT_MAX) : 0.0f;
}

void QuellmarAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    AudioProcessor::addListener (listener);

    const std::lock_guard<std::mutex> guard (listenerCopyLock);

    if (listener != nullptr && std::find (listenerCopy.begin(), listenerCopy.end(), listener) == listenerCopy.end())
        listenerCopy.push_back (listener);
}

void QuellmarAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    AudioProcessor::removeListener (listener);

    const std::lock_guard<std::mutex> guard (listenerCopyLock);
    const auto found = std::find (listenerCopy.begin(), listenerCopy.end(), listener);

    if (found != listenerCopy.end())
        listenerCopy.erase (found);
}

template<typename Tell>
bool QuellmarAudioProcessor::tellListeners (Tell&& tell)
{
    // A listener may be the host, which may delete or release this instance before it returns,
    // on this thread or (while the registry knows this thread is in the host) on another. The
    // count is read through our own reference to it, and the processor only while the count says
    // that the host still holds it.
    const auto letGo = hostLetGo;
    const auto before = letGo->load();

    int i = 0;

    {
        const std::lock_guard<std::mutex> guard (listenerCopyLock);
        i = (int) listenerCopy.size();
    }

    while (--i >= 0)
    {
        juce::AudioProcessorListener* listener = nullptr;

        {
            // The lock is not held while calling out. A listener removed before its turn is
            // skipped; one being called stays alive: the VST 2 wrapper removes its own under the
            // message manager lock, the VST 3 controller is reference-counted and outlives its
            // removal, and our LV2 cleanup waits for the call to end.
            const std::lock_guard<std::mutex> guard (listenerCopyLock);

            if (i < (int) listenerCopy.size())
                listener = listenerCopy[(size_t) i];
        }

        if (listener != nullptr)
        {
            const bool inHost = sceneRegistry.enteringHost (*this);
            tell (*listener);

            if (inHost)
                sceneRegistry.backFromHost();
        }

        if (letGo->load() != before)
            return false;
    }

    return true;
}

bool QuellmarAudioProcessor::setParameterNotifyingHost (int index, float newValue)
{
    // Ignored as setParameter ignores it, and the host is not told of it either.
    if (!std::isfinite (newValue) || !isParameterIndex (index))
        return true;

    // What the parameter's setValueNotifyingHost does, with our own loop over the listeners.
    setParameter (index, newValue);
    return tellListeners ([this, index, newValue] (juce::AudioProcessorListener& listener)
                          { listener.audioProcessorParameterChanged (this, index, newValue); });
}

bool QuellmarAudioProcessor::beginParameterChangeGesture (int index)
{
    if (!isParameterIndex (index))
        return true;

    return tellListeners ([this, index] (juce::AudioProcessorListener& listener)
                          { listener.audioProcessorParameterChangeGestureBegin (this, index); });
}

bool QuellmarAudioProcessor::endParameterChangeGesture (int index)
{
    if (!isParameterIndex (index))
        return true;

    return tellListeners ([this, index] (juce::AudioProcessorListener& listener)
                          { listener.audioProcessorParameterChangeGestureEnd (this, index); });
}

bool QuellmarAudioProcessor::setDirectionNotifyingHost (float azimuth, float elevation)
{
    return setParameterNotifyingHost (azimuthIndex, azimuth) && setParameterNotifyingHost (elevationIndex, elevation);
}

//==============================================================================
bool QuellmarAudioProcessor::setIdxOutputConfig (int index)
{
    const int previous = idxOutputConfig.exchange (index);
    noteSettingWritten();
    applySettings();
    editorNeedsUpdate = true;

    return previous == index || nonParameterStateChanged();
}

bool QuellmarAudioProcessor::setIdxDistAttenuationFactor (int index)
{
    if (idxDistAttenuationFactor.exchange (index) == index)
        return true;

    noteSettingWritten();
    applySettings();
    editorNeedsUpdate = true;
    sceneNeedsUpdate = true;
    return nonParameterStateChanged();
}

//==============================================================================
void QuellmarAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    bool nameChanged = false;

    {
        const std::lock_guard<std::mutex> guard (trackNameLock);
        nameChanged = trackName != properties.name;
        trackName = properties.name;
    }

    // A host that knows no colour sends transparent black. Instance colours are opaque.
    const auto told = properties.colour.getARGB();
    const auto colour = told != 0 ? properties.colour.withAlpha ((juce::uint8) 0xff).getARGB() : 0u;
    const bool colourChanged = trackColour.exchange (colour) != colour;

    applyTrackColour();

    if (nameChanged || colourChanged)
        sceneNeedsUpdate = true;
}

juce::String QuellmarAudioProcessor::getTrackName() const
{
    const std::lock_guard<std::mutex> guard (trackNameLock);
    return trackName;
}

void QuellmarAudioProcessor::setWidgetColourFollowsTrack (bool follows)
{
    widgetColourFollowsTrack = follows;
    applyTrackColour();
}

void QuellmarAudioProcessor::applyTrackColour()
{
    const auto colour = trackColour.load();

    if (!widgetColourFollowsTrack || colour == 0 || colour == widgetColour.load())
        return;

    widgetColour = colour;
    editorNeedsUpdate = true;
    sceneNeedsUpdate = true;
}

//==============================================================================
bool QuellmarAudioProcessor::nonParameterStateChanged()
{
    if (quietOnThisThread == this)
        return true;

    // What updateHostDisplay does, with our own loop over the listeners.
    const auto tellHost = [] (QuellmarAudioProcessor& processor)
    {
        return processor.tellListeners ([&processor] (juce::AudioProcessorListener& listener)
                                        { listener.audioProcessorChanged (&processor, ChangeDetails().withNonParameterStateChanged (true)); });
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        return tellHost (*this);

    // Without a message thread there is no host to tell.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || hostNoticePending.exchange (true))
        return true;

    juce::MessageManager::callAsync ([target = weakThis, tellHost]
                                     {
                                         if (auto* processor = target.get())
                                         {
                                             processor->hostNoticePending = false;
                                             tellHost (*processor);
                                         } });
    return true;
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
    // The Standalone releases its instance whenever its audio device stops, and keeps it.
    if (wrapperType == wrapperType_Standalone)
        return;

    // A notifying call under way stops at its next listener.
    *hostLetGo = hostLetGo->load() + 1;

    // Hosts release an instance before they take it apart; the scene lets go of it first.
    sceneRegistry.setPrepared (*this, false);
}

void QuellmarAudioProcessor::updateMeter (corvane::RelaxedAtomic<float>& meter, float peak) noexcept
{
    // A peak of infinity reads as the ceiling; samples that are not a number never reach here
    // (the renderer passes over them), so the meter can never stick on a value that is not one.
    float decibels = meterFloorDb;

    if (peak > 0.0f)
        decibels = juce::jlimit (meterFloorDb, meterCeilingDb, 20.0f * std::log10 (peak));

    const float position = (decibels - 10.0f) / 70.0f;
    meter = (float) (0.1 * ((double) position + 1.0) + 0.9 * (double) meter.load());
}

void QuellmarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormal samples (a decaying tail, a source below -758 dB) and results take the slow path
    // of the floating-point unit; flushing them to zero changes nothing for normal numbers, and
    // keeps the meters, which fall towards 0 in silence, from ever holding one. The caller's
    // mode is restored on return.
    const juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();

    // A host that hands over fewer than the four B-format channels gets silence.
    if (numChannels < 4)
    {
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    corvane::SourcePairRenderer::OutputGain gain { currentGain, targetGain };

    // A longer block (an offline render, say) is processed as consecutive blocks of at most
    // maxBlockSize samples, meters included: each slice moves the meters once, exactly as the
    // same audio handed over in separate blocks would. An empty block still moves them once.
    int start = 0;

    do
    {
        const int n = juce::jmin (maxBlockSize, numSamples - start);
        float* const outputs[4] { channels[0] + start, channels[1] + start, channels[2] + start, channels[3] + start };

        // Input 0 feeds the first encoder, input 1 (input 0 again on a mono track) the second.
        // Both inputs are also outputs; the renderer reads each sample before writing it.
        const float* secondInput = channels[numInputs == 1 ? 0 : 1] + start;

        // The gain's target is read once per slice, as the glide decides once per block.
        gain.target = targetGain;
        corvane::SourcePairRenderer::Peaks peaks;
        corvane::SourcePairRenderer::render (firstEncoder, outputs[0], secondEncoder, secondInput, gain, outputs, n, peaks);

        for (int i = 0; i < 2; ++i)
            updateMeter (inputLevels[i], peaks.inputs[i]);

        for (int i = 0; i < 4; ++i)
            updateMeter (outputLevels[i], peaks.outputs[i]);

        start += n;
    } while (start < numSamples);

    currentGain = gain.current;

    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), numChannels);

    for (int channel = 4; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);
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
    const QuietScope quiet (*this);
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
