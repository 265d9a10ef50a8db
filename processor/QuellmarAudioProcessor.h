// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "../encoder/FirstOrderEncoder.h"
#include "../encoder/RelaxedAtomic.h"
#include "HostSetting.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** The plug-in's audio processor: one per plug-in instance.

    It holds the five normalised parameters (Azimuth, Elevation, Distance, Width, Gain),
    turns each change into settings of its two encoders, runs the audio path and keeps the
    small per-instance GUI state that the editor, the options panel, the scene window and
    the saved state share.

    Parameters are addressed by index, as the host's automation, the GUI and the saved state
    all see them. Every value that crosses threads is a relaxed atomic; the processor takes
    no lock, and the audio path neither allocates nor calls the system.

    Settings that the host saves but that are no parameters (output convention, distance
    attenuation, colour, presence in the scene) tell the host when they change, on the message
    thread, so that it knows the project changed. Restoring a state tells it nothing: the
    host is the one setting it.

    A host may delete or release the instance from inside any of these notifications. So the
    processor tells its listeners itself rather than through the framework's loops, which go on
    reading the parameter and the processor after each listener, and every notifying call says
    whether the caller may go on: false means the host let go of the instance meanwhile, which
    may no longer exist, and the caller must leave it alone.
*/
class QuellmarAudioProcessor : public juce::AudioProcessor
{
public:
    enum ParameterIndex
    {
        azimuthIndex = 0,
        elevationIndex,
        distanceIndex,
        widthIndex,
        gainIndex,
        numParameters
    };

    static constexpr int maxBlockSize = corvane::FirstOrderEncoder::maxBlockSize;
    static constexpr juce::uint32 defaultWidgetColour = 0xff0b72f2;

    QuellmarAudioProcessor();
    ~QuellmarAudioProcessor() override;

    /** The processor that createPluginFilter last made on the calling thread, handed over once
        (null if there is none). A format wrapper that creates the processor out of our sight
        calls this right after, on the same thread, to reach the object it made. */
    static QuellmarAudioProcessor* takeLastCreatedOnThisThread() noexcept;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    //==============================================================================
    // Parameters, by index. The host sees them through ForwardingParameter objects that
    // call back into these operations.
    int getNumParameters() override { return numParameters; }
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    float getParameterDefaultValue (int index) override;
    void setParameter (int index, float newValue) override;

    /** Sets a parameter and tells the host, as a GUI control does. False when the host deleted
        or released the instance while hearing of it (see the class comment). */
    bool setParameterNotifyingHost (int index, float newValue);
    bool beginParameterChangeGesture (int index);
    bool endParameterChangeGesture (int index);

    /** Azimuth and then Elevation, each sent to the host: what a pad drag sends. Stops, false,
        as soon as the host lets go of the instance. */
    bool setDirectionNotifyingHost (float azimuth, float elevation);

    /** The framework's too, and a copy of our own that the notifying calls walk. */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    /** Whether the scene window and remote control may move the parameters. True unless the
        host keeps them as values of its own that only the plug-in's window can change for it
        (LV2's control ports) and no such window exists: a change made then would leave the host
        showing, and saving, one value while the audio uses another. Any thread. */
    bool mayChangeParametersFromOutside() const noexcept
    {
        return !hostKeepsParameters.load() || hostParameterWriters.load (std::memory_order_relaxed) > 0;
    }

    /** The LV2 client: the host keeps the parameters as control ports. */
    void setHostKeepsParameters (bool keeps) noexcept { hostKeepsParameters = keeps; }

    /** The LV2 client: a window that writes parameter changes to the host's ports came or went. */
    void addHostParameterWriter() noexcept { hostParameterWriters.fetch_add (1, std::memory_order_relaxed); }
    void removeHostParameterWriter() noexcept { hostParameterWriters.fetch_sub (1, std::memory_order_relaxed); }

    //==============================================================================
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Stores the output convention (0 FuMa, 1 ambiX) and applies it to both encoders.
        Never waits. False when the host let go of the instance while hearing of it. */
    bool setIdxOutputConfig (int index);

    /** Chooses the distance law's exponent, index / 3; does nothing if the index is unchanged.
        Never waits. False when the host let go of the instance while hearing of it. */
    bool setIdxDistAttenuationFactor (int index);

    /** Tells the host, on the message thread, that a setting it saves changed. Called on the
        message thread it tells the host at once (false when the host let go of the instance
        meanwhile); from any other thread it posts one message (a burst of changes makes one),
        which never reaches a deleted processor. Never waits. */
    bool nonParameterStateChanged();

    juce::Colour getWidgetColour() const { return juce::Colour (widgetColour.load()); }

    /** The host names and colours the instance's track (a VST 3 host's channel context); any
        thread. The scene reloads the instance's record, and an instance that follows its track's
        colour takes the new colour. */
    void updateTrackProperties (const TrackProperties& properties) override;

    /** The track's name as the host last told it; empty when it told none. Any thread. */
    juce::String getTrackName() const;

    /** The track's colour as the host last told it, opaque; 0 when it told none. Any thread. */
    juce::uint32 getTrackColour() const noexcept { return trackColour.load(); }

    /** Chooses whether the instance's colour follows its track's colour. While the host has told
        no colour the instance keeps the colour it has. Message thread, or a state restore. */
    void setWidgetColourFollowsTrack (bool follows);

    // Read-only views of the audio path's state, for tests, the meters and diagnostics.
    const corvane::FirstOrderEncoder& getFirstEncoder() const noexcept { return firstEncoder; }
    const corvane::FirstOrderEncoder& getSecondEncoder() const noexcept { return secondEncoder; }
    float getElevationFloor() const noexcept { return elevationFloor; }
    float getTargetGain() const noexcept { return targetGain; }
    float getCurrentGain() const noexcept { return currentGain; }

    //==============================================================================
    // Shared with the GUI and the scene window (message thread), and with the host's threads.

    /** Meter values 0..1 over -60..+10 dB: two inputs, then the four outputs. */
    corvane::RelaxedAtomic<float> inputLevels[2];
    corvane::RelaxedAtomic<float> outputLevels[4];

    /** Raised by every change the editor must show; cleared only by the editor's timer. */
    corvane::RelaxedAtomic<bool> editorNeedsUpdate { true };

    /** Raised by every change the scene must show; cleared only by the scene refresh. */
    corvane::RelaxedAtomic<bool> sceneNeedsUpdate { true };

    corvane::RelaxedAtomic<int> idxGUI { 0 };
    corvane::RelaxedAtomic<int> idxOutputConfig { 1 };
    corvane::RelaxedAtomic<int> idxDistAttenuationFactor { 0 };
    corvane::HostSetting<juce::uint32, QuellmarAudioProcessor> widgetColour { *this, defaultWidgetColour };
    corvane::HostSetting<bool, QuellmarAudioProcessor> widgetIsVisible { *this, true };

    /** Whether widgetColour follows the track's colour; see setWidgetColourFollowsTrack. */
    corvane::HostSetting<bool, QuellmarAudioProcessor> widgetColourFollowsTrack { *this, false };

private:
    /** Recomputes every encoder setting and the output gain's target from the stored values,
        again if another thread changed a value meanwhile. Never waits. */
    void applySettings() noexcept;
    void applySettingsOnce() noexcept;

    /** Marks a stored value as changed, for applySettings. */
    void noteSettingWritten() noexcept;

    /** Runs tell for each listener, newest first as the framework does; false, at once, when
        the host deleted or released the instance inside one of them. */
    template<typename Tell>
    bool tellListeners (Tell&& tell);

    /** Moves a meter 10 % of the way towards the level of a slice's peak. */
    static void updateMeter (corvane::RelaxedAtomic<float>& meter, float peak) noexcept;

    corvane::FirstOrderEncoder firstEncoder;
    corvane::FirstOrderEncoder secondEncoder;

    corvane::RelaxedAtomic<float> elevationFloor { 0.0f };
    corvane::RelaxedAtomic<float> targetGain { 1.0f };
    corvane::RelaxedAtomic<float> currentGain { 1.0f };
    corvane::RelaxedAtomic<float> parameterValues[numParameters];

    // Counts writes of the values applySettings reads: a pass that saw it move runs again.
    std::atomic<juce::uint32> settingWrites { 0 };

    // Set while a message that tells the host is on its way.
    corvane::RelaxedAtomic<bool> hostNoticePending { false };

    // Counts the host's releases and the deletion. It lives apart from the processor, so that a
    // notifying call can still read it after the host deleted the processor inside a listener.
    // Only the host's calls into this instance write it, and never two at a time.
    std::shared_ptr<corvane::RelaxedAtomic<juce::uint32>> hostLetGo = std::make_shared<corvane::RelaxedAtomic<juce::uint32>> (0u);

    // The same listeners as the framework's list, which we cannot read.
    std::mutex listenerCopyLock;
    std::vector<juce::AudioProcessorListener*> listenerCopy;

    /** Takes the track's colour as the instance's, when it follows the track and one is known. */
    void applyTrackColour();

    // What the host told of the track. Hosts call from any thread; the name is a string, so it
    // sits under a lock of its own that is held only to copy it.
    mutable std::mutex trackNameLock;
    juce::String trackName;
    corvane::RelaxedAtomic<juce::uint32> trackColour { 0 };

    corvane::RelaxedAtomic<bool> hostKeepsParameters { false };
    std::atomic<int> hostParameterWriters { 0 };

    juce::WeakReference<QuellmarAudioProcessor> weakThis;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuellmarAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellmarAudioProcessor)
};
