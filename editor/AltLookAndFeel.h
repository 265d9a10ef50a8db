// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's own look: the embedded Roboto Regular as the default typeface, text buttons
    and combo boxes at height 14, dark combo boxes, white text buttons with a red frame while
    toggled on, and a fixed slider layout for the knob strip.

    The knob look-and-feels derive from it and draw their knobs from filmstrips of 127 frames
    of 70 × 70 pixels stacked top to bottom, frame k showing position k / 126.
*/
class AltLookAndFeel : public juce::LookAndFeel_V3
{
public:
    AltLookAndFeel();
    ~AltLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    /** The framework's drawing, with the image's double-resolution twin on HiDPI screens. */
    void drawImageButton (juce::Graphics&,
                          juce::Image*,
                          int imageX,
                          int imageY,
                          int imageW,
                          int imageH,
                          const juce::Colour& overlayColour,
                          float imageOpacity,
                          juce::ImageButton&) override;

protected:
    static constexpr int filmstripFrameSize = 70;
    static constexpr int filmstripLastFrame = 126;

    /** The frame showing a proportional position, floor (sliderPos × 126) in single precision,
        kept inside the strip whatever the position (NaN included). */
    static int filmstripFrameFor (float sliderPos);

    /** Draws the frame of one of the two dark knobs: the 60 × 60 centre of the frame, scaled
        into 37, 8, 48 × 48. Only exactly 0.5 shows the middle frame with its centre mark;
        every position above it shows a frame above the middle. */
    static void drawDarkKnobFrame (juce::Graphics&, const juce::Image& filmstrip, float sliderPos);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AltLookAndFeel)
};
