// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "monitor/MonitorEngine.h"
#include "monitor/remote/HeadTrackerEndpoint.h"

#include <memory>
#include <mutex>

/** Corvane Monitor: four channels of first-order B-format in, two ears out, turning with the
    listener's head.

    The parameters (in host order): Yaw, Pitch, Roll (degrees), Input (ambiX or FuMa), Gain (dB)
    and Bypass, which is the host's bypass too. The audio path is MonitorEngine.

    Head trackers reach it through the process's HeadTrackerEndpoint: each message that moves
    the head is applied on the message thread to Yaw, Pitch and Roll, telling the host, as a
    user's drag would be, so that hosts show and can record it.
*/
class MonitorAudioProcessor : public juce::AudioProcessor
{
public:
    MonitorAudioProcessor();
    ~MonitorAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Corvane Monitor"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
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

    /** The credit the HRTF set's terms ask for, for the about text. */
    static const char* const hrtfCredit;

private:
    class TrackerFollower;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameters();
    void applyParameters() noexcept;
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    corvane::monitor::MonitorEngine engine;
    juce::AudioProcessorValueTreeState parameters;
    juce::RangedAudioParameter* yaw = nullptr;
    juce::RangedAudioParameter* pitch = nullptr;
    juce::RangedAudioParameter* roll = nullptr;
    juce::RangedAudioParameter* input = nullptr;
    juce::RangedAudioParameter* gain = nullptr;
    juce::RangedAudioParameter* bypass = nullptr;

    std::shared_ptr<corvane::monitor::HeadTrackerEndpoint> tracker;
    std::shared_ptr<TrackerFollower> follower;

    mutable std::mutex problemLock;
    juce::String stateProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorAudioProcessor)
};
