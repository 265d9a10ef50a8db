// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "monitor/MonitorEngine.h"
#include "monitor/hrtf/HrtfLoader.h"
#include "monitor/remote/HeadTrackerEndpoint.h"
#include "monitor/scene/MonitorScene.h"

#include <memory>
#include <mutex>
#include <vector>

/** Corvane Monitor: four channels of first-order B-format in, two ears out, turning with the
    listener's head.

    An instance a host made joins the scene of every Corvane process of the user (MonitorScene):
    it says where the listener faces, and its editor shows the scene's sources around the head.

    The parameters (in host order): Yaw, Pitch, Roll (degrees), Input (ambiX or FuMa), Gain (dB)
    and Bypass, which is the host's bypass too. The audio path is MonitorEngine.

    Head trackers reach it through the process's HeadTrackerEndpoint: each message that moves
    the head is applied on the message thread to Yaw, Pitch and Roll, telling the host, as a
    user's drag would be, so that hosts show and can record it.

    A host may delete or release the instance from inside that notification, on the message
    thread or on another. So the head's changes reach the host through our own loop over its
    listeners rather than the framework's, which goes on reading the parameter and the processor
    after each listener; no lock of ours is held while the host is called, and the loop stops at
    once when the host let go of the instance.
*/
class MonitorAudioProcessor : public juce::AudioProcessor
{
public:
    MonitorAudioProcessor();
    ~MonitorAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Corvane Monitor"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The framework's, and a copy of our own that the head's notifications walk. */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    //==============================================================================
    /** The parameters, for the editor's attachments. */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    /** The largest output sample of a channel (0 left, 1 right) since the last call. */
    float takeOutputPeak (int channel) noexcept { return engine.takePeak (channel); }

    /** "Head tracking: listening on 127.0.0.1:7000", or why not. */
    juce::String getHeadTrackingStatus() const;

    /** Why the last head-tracker message or saved state could not be used; empty if all was well. */
    juce::String getLastProblem() const;

    /** Head-tracker messages this process has received, and those of them it refused. */
    uint64_t getHeadTrackerMessages() const noexcept { return tracker->getMessagesReceived(); }
    uint64_t getHeadTrackerMessagesRefused() const noexcept { return tracker->getMessagesRefused(); }

    /** The instance's place in the shared scene; null for one no host made (tests, tools). */
    const corvane::monitor::MonitorScene* getScene() const noexcept { return scene.get(); }

    /** The credit the HRTF set's terms ask for, for the about text. */
    static const char* const hrtfCredit;

    //==============================================================================
    /** The HRTF: a SOFA file of the user's, read and designed in the background and swapped in
        while the audio plays; or the built-in set. A project keeps the designed filters. */
    void loadHrtfFile (const juce::String& path) { hrtf->loadFile (path.toStdString()); }
    void useBuiltInHrtf() { hrtf->useBuiltIn(); }
    corvane::monitor::HrtfLoader::Status getHrtfStatus() const { return hrtf->getStatus(); }
    uint64_t getHrtfVersion() const noexcept { return hrtf->getVersion(); }
    bool isHrtfBusy() const { return hrtf->isBusy(); }

    /** The HRTF line: the built-in set's credit, or the user's set's name and coverage. */
    juce::String getHrtfLine() const;

    /** Makes a file (or, empty, the built-in set) what new instances start with, in the
        settings file; false when the settings cannot be written. */
    static bool setDefaultHrtf (const juce::String& path);
    static juce::String getDefaultHrtf();

private:
    class TrackerFollower;

    /** What a notification of the host needs after the processor may have gone: the host's
        listeners, and a count of the times the host let go of the instance (deleted or released
        it). Shared with the follower, so that it outlives the processor. */
    struct HostLink
    {
        std::mutex lock; // guards listeners; never held while a listener is called
        std::vector<juce::AudioProcessorListener*> listeners;
        corvane::RelaxedAtomic<uint64_t> letGo { 0 };

        /** Tells every listener of a parameter's new value, newest first as the framework does.
            False, at once, when the count moved from `before`: the processor may be gone. */
        bool tellParameterChanged (juce::AudioProcessor* processor, uint64_t before, int index, float value);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout createParameters();
    void applyParameters() noexcept;
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    corvane::monitor::MonitorEngine engine;
    std::unique_ptr<corvane::monitor::HrtfLoader> hrtf; // gives the engine its filters: goes first
    juce::AudioProcessorValueTreeState parameters;
    juce::RangedAudioParameter* yaw = nullptr;
    juce::RangedAudioParameter* pitch = nullptr;
    juce::RangedAudioParameter* roll = nullptr;
    juce::RangedAudioParameter* input = nullptr;
    juce::RangedAudioParameter* gain = nullptr;
    juce::RangedAudioParameter* bypass = nullptr;

    std::shared_ptr<HostLink> hostLink = std::make_shared<HostLink>();
    std::shared_ptr<corvane::monitor::HeadTrackerEndpoint> tracker;
    std::shared_ptr<TrackerFollower> follower;
    std::unique_ptr<corvane::monitor::MonitorScene> scene; // reads the parameters on its thread

    mutable std::mutex problemLock;
    juce::String stateProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorAudioProcessor)
};
