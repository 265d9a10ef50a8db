// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AltLookAndFeel_Dist.h"
#include "AltLookAndFeel_Yaw.h"
#include "AltLookAndFeel_sliderEleVertical.h"
#include "AltLookAndFeel_transparentButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuellmarAudioProcessor;
class OptionGUI;
class Pad;
class PadDist;
class VuMeter;
class WelcomeGUI;

/** The plug-in's window, 556 x 503 and fixed: a top view (the distance pad over a disc and a
    vertical elevation slider) or an unwrapped view (the direction pad over a grid), five knobs,
    six level meters, the options and about panels, and the button that switches the views.

    It never touches audio: it writes parameters through the processor's notifying calls and
    learns about every change, its own included, by polling the processor every 50 ms.
*/
class QuellmarAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer,
                                     public juce::Button::Listener,
                                     public juce::Slider::Listener
{
public:
    explicit QuellmarAudioProcessorEditor (QuellmarAudioProcessor& processorToEdit);
    ~QuellmarAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

private:
    /** The parameter a slider shows, or -1. */
    int parameterIndexOf (const juce::Slider* slider) const noexcept;

    /** Shows the pads, slider and background of the view in shownIdxGUI. */
    void showView();

    std::unique_ptr<juce::Slider> makeKnob (const juce::String& name, double minimum, double maximum, double interval,
                                            int textBoxWidth, const juce::String& suffix);

    QuellmarAudioProcessor& quellmar;

    std::unique_ptr<OptionGUI> optionGUI;
    std::unique_ptr<WelcomeGUI> welcomeGUI;
    int shownIdxGUI = 0;
    int shownIdxOutputConfig = 1;

    AltLookAndFeel_Yaw yawLookAndFeel;
    AltLookAndFeel_Dist distLookAndFeel;
    AltLookAndFeel_transparentButton transparentButtonLookAndFeel;
    AltLookAndFeel_sliderEleVertical sliderEleVerticalLookAndFeel;

    std::unique_ptr<VuMeter> vuMeter0, vuMeter1, vuMeter2, vuMeter3, vuMeter4;
    std::unique_ptr<juce::ImageButton> engrenage;
    std::unique_ptr<juce::Slider> sliderEle;
    std::unique_ptr<juce::TextButton> logoButton;
    std::unique_ptr<juce::Slider> sliderAzi, sliderGain, sliderDist;
    std::unique_ptr<VuMeter> vuMeter5;
    std::unique_ptr<PadDist> padDist;
    std::unique_ptr<Pad> pad;
    std::unique_ptr<juce::Slider> sliderWidth, sliderEleVertical;
    std::unique_ptr<juce::ImageButton> imageButtonVue;

    juce::Image backgroundImage;
    juce::Image inputCaptionImage;
    juce::Image outputCaptionImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellmarAudioProcessorEditor)
};
