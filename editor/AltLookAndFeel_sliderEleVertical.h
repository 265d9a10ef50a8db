// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The vertical elevation slider: no track, only a flat ellipse around the thumb that is
    largest at the horizon (the middle of the thumb's travel) and shrinks to half its size at
    the travel's ends, straight up or straight down. */
class AltLookAndFeel_sliderEleVertical : public juce::LookAndFeel_V3
{
public:
    AltLookAndFeel_sliderEleVertical() = default;
    ~AltLookAndFeel_sliderEleVertical() override;

    void drawLinearSlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle,
                           juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AltLookAndFeel_sliderEleVertical)
};
