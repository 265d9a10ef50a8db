// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/processor/MonitorAudioProcessor.h"

#include "monitor/ShippedFilters.h"
#include "monitor/hrtf/HrtfStateChunk.h"
#include "monitor/processor/MonitorParameterIds.h"
#include "monitor/processor/MonitorState.h"

#include <algorithm>

#if !CORVANE_MONITOR_NO_EDITOR
    #include "monitor/editor/MonitorEditor.h"
#endif

using namespace corvane::monitor;

const char* const MonitorAudioProcessor::hrtfCredit =
    "HRTF: MIT KEMAR measurements, Bill Gardner and Keith Martin, MIT Media Lab, 1994.";

//==============================================================================
/** Carries head-tracker movements to the message thread. The processor may go away on any thread
    while a movement is on its way, or while the host hears of one; the follower outlives it. Its
    lock keeps the processor from going while the follower reads or sets a parameter, and is
    never held while the host is called. */
class MonitorAudioProcessor::TrackerFollower : public HeadTrackerEndpoint::Client, public std::enable_shared_from_this<TrackerFollower>
{
public:
    explicit TrackerFollower (MonitorAudioProcessor& owner)
        : processor (&owner)
    {
    }

    void headTrackerMoved() override
    {
        // One message on its way at a time: the message thread reads the latest head anyway.
        if (pending.exchange (true))
            return;

        std::weak_ptr<TrackerFollower> weak = shared_from_this();
        const bool posted = juce::MessageManager::callAsync ([weak]
                                                             {
                                                                 if (auto follower = weak.lock())
                                                                     follower->apply(); });

        // Without a message loop nothing is on its way: the next movement tries again.
        if (!posted)
            pending = false;
    }

    bool getCurrentHead (float& yawDegrees, float& pitchDegrees, float& rollDegrees) override
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (processor == nullptr)
            return false;

        const auto degrees = [] (const juce::RangedAudioParameter* parameter)
        { return parameter->convertFrom0to1 (parameter->getValue()); };
        yawDegrees = degrees (processor->yaw);
        pitchDegrees = degrees (processor->pitch);
        rollDegrees = degrees (processor->roll);
        return true;
    }

    void detach()
    {
        const std::lock_guard<std::mutex> guard (lock);
        processor = nullptr;
    }

private:
    struct Change
    {
        int index = 0;
        float value = 0.0f;
    };

    void apply()
    {
        pending = false;

        juce::AudioProcessor* owner = nullptr;
        std::shared_ptr<HostLink> link;
        uint64_t before = 0;
        Change changes[3];
        int numChanges = 0;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (processor == nullptr)
                return;

            owner = processor;
            link = processor->hostLink;
            before = link->letGo.load();

            const auto head = HeadTrackerEndpoint::unpack (processor->tracker->getPackedHead());
            const auto set = [&] (juce::RangedAudioParameter* parameter, bool has, float degrees)
            {
                const float value = parameter->convertTo0to1 (degrees);

                if (has && std::abs (value - parameter->getValue()) > 1.0e-7f)
                {
                    parameter->setValue (value);
                    changes[numChanges++] = { parameter->getParameterIndex(), value };
                }
            };

            set (processor->yaw, head.hasYaw, head.yaw);
            set (processor->pitch, head.hasPitch, head.pitch);
            set (processor->roll, head.hasRoll, head.roll);
        }

        // The host hears of each change with nothing of ours locked; once it let go of the
        // instance, the rest is left alone.
        for (int i = 0; i < numChanges; ++i)
            if (!link->tellParameterChanged (owner, before, changes[i].index, changes[i].value))
                return;
    }

    std::mutex lock;
    MonitorAudioProcessor* processor;
    corvane::RelaxedAtomic<bool> pending { false };
};

bool MonitorAudioProcessor::HostLink::tellParameterChanged (juce::AudioProcessor* processor, uint64_t before, int index, float value)
{
    int i = 0;

    {
        const std::lock_guard<std::mutex> guard (lock);
        i = (int) listeners.size();
    }

    while (--i >= 0)
    {
        juce::AudioProcessorListener* listener = nullptr;

        {
            // A listener removed before its turn is skipped; one being called stays alive, as the
            // framework's wrappers remove theirs before they go.
            const std::lock_guard<std::mutex> guard (lock);

            if (letGo.load() != before)
                return false;

            if (i < (int) listeners.size())
                listener = listeners[(size_t) i];
        }

        if (listener != nullptr)
            listener->audioProcessorParameterChanged (processor, index, value);
    }

    return letGo.load() == before;
}

//==============================================================================
MonitorAudioProcessor::MonitorAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("B-format", juce::AudioChannelSet::ambisonic (1), true)
                          .withOutput ("Headphones", juce::AudioChannelSet::stereo(), true))
    , engine (ShippedFilters::load())
    , parameters (*this, nullptr, "CorvaneMonitor", createParameters())
{
    yaw = parameters.getParameter (parameterIds::yaw);
    pitch = parameters.getParameter (parameterIds::pitch);
    roll = parameters.getParameter (parameterIds::roll);
    input = parameters.getParameter (parameterIds::input);
    gain = parameters.getParameter (parameterIds::gain);
    bypass = parameters.getParameter (parameterIds::bypass);

    hrtf = std::make_unique<HrtfLoader> ([this] (const BinauralFilterSet& filters, std::string& reason)
                                         { return engine.setFilterSet (filters, &reason); });

    // New instances start with the user's chosen set; a project's state replaces it.
    if (const auto path = getDefaultHrtf(); path.isNotEmpty())
        hrtf->loadFile (path.toStdString());

    tracker = HeadTrackerEndpoint::acquire();
    follower = std::make_shared<TrackerFollower> (*this);
    tracker->addClient (*follower);

    // Like the panner: only instances a host made share the scene.
    if (wrapperType != wrapperType_Undefined)
    {
        scene = std::make_unique<MonitorScene> (SharedSceneSegment::groupFromEnvironment(), [this]
                                                { return MonitorScene::Facing { yaw->convertFrom0to1 (yaw->getValue()), pitch->convertFrom0to1 (pitch->getValue()) }; });
        scene->start();
    }
}

MonitorAudioProcessor::~MonitorAudioProcessor()
{
    // Its thread reads the parameters: it stops, and the listener leaves the scene, first.
    scene.reset();

    // A notification under way stops at its next listener; it may be the one in which the host
    // is deleting us.
    hostLink->letGo = hostLink->letGo.load() + 1;
    tracker->removeClient (*follower);
    follower->detach();
}

void MonitorAudioProcessor::releaseResources()
{
    // Hosts release an instance before they take it apart: a notification under way stops.
    hostLink->letGo = hostLink->letGo.load() + 1;
}

void MonitorAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    AudioProcessor::addListener (listener);

    const std::lock_guard<std::mutex> guard (hostLink->lock);

    if (std::find (hostLink->listeners.begin(), hostLink->listeners.end(), listener) == hostLink->listeners.end())
        hostLink->listeners.push_back (listener);
}

void MonitorAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    AudioProcessor::removeListener (listener);

    const std::lock_guard<std::mutex> guard (hostLink->lock);
    auto& listeners = hostLink->listeners;
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

juce::AudioProcessorValueTreeState::ParameterLayout MonitorAudioProcessor::createParameters()
{
    using namespace parameterRanges;
    using juce::AudioParameterFloatAttributes;

    const auto degrees = AudioParameterFloatAttributes()
                             .withLabel (juce::CharPointer_UTF8 ("\xc2\xb0"))
                             .withStringFromValueFunction ([] (float value, int)
                                                           { return juce::String (value, 1); });
    const auto decibels = AudioParameterFloatAttributes()
                              .withLabel ("dB")
                              .withStringFromValueFunction ([] (float value, int)
                                                            { return juce::String (value, 1); });

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterIds::yaw, 1 }, "Yaw", juce::NormalisableRange<float> (yawMin, yawMax), 0.0f, degrees));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterIds::pitch, 1 }, "Pitch", juce::NormalisableRange<float> (pitchMin, pitchMax), 0.0f, degrees));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterIds::roll, 1 }, "Roll", juce::NormalisableRange<float> (rollMin, rollMax), 0.0f, degrees));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { parameterIds::input, 1 }, "Input", juce::StringArray { "ambiX", "FuMa" }, 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterIds::gain, 1 }, "Gain", juce::NormalisableRange<float> (gainMin, gainMax), 0.0f, decibels));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { parameterIds::bypass, 1 }, "Bypass", false));
    return layout;
}

//==============================================================================
bool MonitorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in.size() == 4 && (in == juce::AudioChannelSet::discreteChannels (4) || in == juce::AudioChannelSet::ambisonic (1)) && out == juce::AudioChannelSet::stereo();
}

double MonitorAudioProcessor::getTailLengthSeconds() const
{
    return 1024.0 / 44100.0;
}

void MonitorAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    applyParameters();
    hrtf->setDesignRate (sampleRate);
    engine.prepare (sampleRate, samplesPerBlock);
    setLatencySamples (engine.getLatencySamples());
}

void MonitorAudioProcessor::applyParameters() noexcept
{
    engine.setOrientation (yaw->convertFrom0to1 (yaw->getValue()),
                           pitch->convertFrom0to1 (pitch->getValue()),
                           roll->convertFrom0to1 (roll->getValue()));
    engine.setConvention (input->getValue() >= 0.5f ? InputConvention::fuMa : InputConvention::ambiX);
    engine.setGainDecibels (gain->convertFrom0to1 (gain->getValue()));
}

void MonitorAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // Hosts that ignore the layout may hand fewer channels: silence, never a read past them.
    if (buffer.getNumChannels() < 4)
    {
        buffer.clear();
        return;
    }

    applyParameters();
    engine.setBypassed (bypassed);

    const float* in[4] { buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getReadPointer (2), buffer.getReadPointer (3) };
    float* out[2] { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    engine.process (in, out, numSamples);

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

void MonitorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, bypass->getValue() >= 0.5f);
}

void MonitorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

//==============================================================================
void MonitorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    MonitorState state;
    const juce::RangedAudioParameter* inOrder[] { yaw, pitch, roll, input, gain, bypass };

    for (int i = 0; i < MonitorState::numValues; ++i)
        state.values[(size_t) i] = inOrder[i]->convertFrom0to1 (inOrder[i]->getValue());

    state.hrtf = hrtf->save();
    const auto bytes = state.write();
    destData.replaceAll (bytes.data(), bytes.size());
}

void MonitorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    MonitorState state;
    const auto result = state.read (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0);

    {
        const std::lock_guard<std::mutex> guard (problemLock);
        stateProblem = result.ok ? juce::String() : "Settings not restored: " + juce::String (result.error) + ".";
    }

    if (!result.ok)
        return;

    juce::RangedAudioParameter* inOrder[] { yaw, pitch, roll, input, gain, bypass };

    for (int i = 0; i < MonitorState::numValues; ++i)
        inOrder[i]->setValueNotifyingHost (inOrder[i]->convertTo0to1 (state.values[(size_t) i]));

    // The project's HRTF, at once: a host rendering straight after loading hears it from the start.
    if (state.hrtf.empty())
    {
        hrtf->restore (nullptr);
        return;
    }

    HrtfStateChunk chunk;

    if (const auto read = chunk.read (state.hrtf.data(), state.hrtf.size()); read.ok)
    {
        hrtf->restore (&chunk);
    }
    else
    {
        // The values are restored; the filters playing stay.
        const std::lock_guard<std::mutex> guard (problemLock);
        stateProblem = "HRTF not restored: " + juce::String (read.error) + ".";
    }
}

//==============================================================================
juce::String MonitorAudioProcessor::getHrtfLine() const
{
    const auto status = hrtf->getStatus();

    if (status.busyWith.empty() && status.source.builtIn)
        return hrtfCredit;

    return juce::String::fromUTF8 (HrtfLoader::describe (status).c_str());
}

juce::String MonitorAudioProcessor::getDefaultHrtf()
{
    return corvane::RemoteSettings::load (corvane::RemoteSettings::defaultFile (HeadTrackerEndpoint::settingsFileName), HeadTrackerEndpoint::defaultSettings()).defaultHrtf;
}

bool MonitorAudioProcessor::setDefaultHrtf (const juce::String& path)
{
    const auto file = corvane::RemoteSettings::defaultFile (HeadTrackerEndpoint::settingsFileName);
    auto settings = corvane::RemoteSettings::load (file, HeadTrackerEndpoint::defaultSettings());
    settings.defaultHrtf = path;
    return settings.save (file);
}

//==============================================================================
juce::String MonitorAudioProcessor::getHeadTrackingStatus() const
{
    return tracker->getStatusLine();
}

juce::String MonitorAudioProcessor::getLastProblem() const
{
    {
        const std::lock_guard<std::mutex> guard (problemLock);

        if (stateProblem.isNotEmpty())
            return stateProblem;
    }

    if (const auto status = hrtf->getStatus(); !status.problem.empty())
        return juce::String::fromUTF8 (status.problem.c_str());

    const auto trackerProblem = tracker->getLastProblem();
    return trackerProblem.isEmpty() ? juce::String() : "Head tracking: " + trackerProblem;
}

juce::AudioProcessorEditor* MonitorAudioProcessor::createEditor()
{
#if CORVANE_MONITOR_NO_EDITOR
    return new juce::GenericAudioProcessorEditor (*this);
#else
    return new MonitorEditor (*this);
#endif
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MonitorAudioProcessor();
}
