// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "editor/AltLookAndFeel_Yaw.h"
#include "editor/AltLookAndFeel_transparentButton.h"
#include "monitor/editor/AboutLines.h"
#include "monitor/editor/HeadView.h"
#include "monitor/editor/OutputMeter.h"
#include "monitor/editor/SourcesAroundHead.h"
#include "monitor/editor/TrackingStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MonitorAudioProcessor;

/** Corvane Monitor's window, 480 x 352 and fixed, in Corvane's look: the head from above turned
    by the yaw with the scene's sources around it where the listener hears them, knobs for yaw, pitch, roll and gain, the input convention, bypass, the two output
    meters, the head-tracking status, the about lines and the HRTF in use, with a button to choose another.

    The controls are attached to the parameters; a timer (30 Hz) feeds the meters, turns the
    head, places the sources and refreshes the status. The audio thread never waits for it: it takes the peaks from
    atomics and copies the status texts under the processor's short text locks, which no audio
    code holds. It registers nothing with the processor beyond the attachments, which go with it.
*/
class MonitorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int refreshHz = 30;

    explicit MonitorEditor (MonitorAudioProcessor& processorToEdit);
    ~MonitorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** For the tests: the parts the timer refreshes. */
    const HeadView& getHeadView() const noexcept { return headView; }
    const SourcesAroundHead& getSourcesAroundHead() const noexcept { return sourcesAroundHead; }
    const OutputMeter& getMeter (int channel) const noexcept { return channel == 0 ? leftMeter : rightMeter; }
    const TrackingStatus& getTrackingStatus() const noexcept { return trackingStatus; }
    const AboutLines& getAboutLines() const noexcept { return aboutLines; }
    const juce::TextButton& getHrtfButton() const noexcept { return hrtfButton; }

    /** The HRTF button's menu, as a click shows it. */
    juce::PopupMenu makeHrtfMenu();

private:
    void setUpKnob (juce::Slider& knob, const juce::String& name);
    void chooseHrtfFile();
    void showHrtf();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    MonitorAudioProcessor& monitor;

    // Declared first, so that they outlive every component that uses them.
    AltLookAndFeel_Yaw lookAndFeel;
    AltLookAndFeel_transparentButton gainLookAndFeel;

    HeadView headView;
    SourcesAroundHead sourcesAroundHead; // over the head, so that a source overhead shows
    juce::Slider yawKnob, pitchKnob, rollKnob, gainKnob;
    juce::ComboBox inputCombo;
    juce::TextButton bypassButton;
    OutputMeter leftMeter, rightMeter;
    TrackingStatus trackingStatus;
    AboutLines aboutLines;
    juce::TextButton hrtfButton;
    std::unique_ptr<juce::FileChooser> hrtfChooser;
    juce::TooltipWindow tooltips { this, 600 }; // the HRTF's path and hash, what the button does

    juce::Image backgroundImage, meterCaptionImage;

    // Declared after the controls, so that they go before them.
    std::unique_ptr<SliderAttachment> yawAttachment, pitchAttachment, rollAttachment, gainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> inputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    double lastTickSeconds = 0.0;
    std::vector<SharedSource> sceneSources;
    std::uint64_t sceneVersion = 0;
    std::uint64_t hrtfVersion = ~std::uint64_t (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorEditor)
};
