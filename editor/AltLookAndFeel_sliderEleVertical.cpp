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

    const auto centre = isHorizontal (style) ? juce::Point<float> (sliderPos, (float) y + (float) height * 0.5f)
                                             : juce::Point<float> ((float) x + (float) width * 0.5f, sliderPos);

    // 0 at half the height, growing towards 1 at either end.
    const auto halfHeight = (float) height * 0.5f;
    const auto t = height != 0 ? std::abs (sliderPos - halfHeight) / halfHeight : 0.0f;

    const auto ellipseWidth = 20.0f - 10.0f * t;
    const auto ellipseHeight = 10.0f - 5.0f * t;

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (centre.x - ellipseWidth * 0.5f, centre.y - ellipseHeight * 0.5f, ellipseWidth, ellipseHeight);
}
