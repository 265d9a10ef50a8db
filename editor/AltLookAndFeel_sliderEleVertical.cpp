// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AltLookAndFeel_sliderEleVertical.h"

#include <cmath>

namespace
{
bool isHorizontal (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}
} // namespace

AltLookAndFeel_sliderEleVertical::~AltLookAndFeel_sliderEleVertical() = default;

void AltLookAndFeel_sliderEleVertical::drawLinearSlider (juce::Graphics& g,
                                                         int x,
                                                         int y,
                                                         int width,
                                                         int height,
                                                         float sliderPos,
                                                         float,
                                                         float,
                                                         juce::Slider::SliderStyle style,
                                                         juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    const bool horizontal = isHorizontal (style);
    const auto centre = horizontal ? juce::Point<float> (sliderPos, (float) y + (float) height * 0.5f)
                                   : juce::Point<float> ((float) x + (float) width * 0.5f, sliderPos);

    // The thumb travels from one end of (x, width) or (y, height) to the other; the framework
    // insets that travel from the slider's edges. t is 0 in the middle of the travel and 1 at
    // either end.
    const auto travelStart = (float) (horizontal ? x : y);
    const auto halfTravel = (float) (horizontal ? width : height) * 0.5f;
    const auto t = halfTravel > 0.0f ? std::abs (sliderPos - (travelStart + halfTravel)) / halfTravel : 0.0f;

    const auto ellipseWidth = 20.0f - 10.0f * t;
    const auto ellipseHeight = 10.0f - 5.0f * t;

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (centre.x - ellipseWidth * 0.5f, centre.y - ellipseHeight * 0.5f, ellipseWidth, ellipseHeight);
}
