// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AltLookAndFeel_transparentButton.h"

#include "HiDpiImages.h"

#include <BinaryData.h>

AltLookAndFeel_transparentButton::~AltLookAndFeel_transparentButton() = default;

void AltLookAndFeel_transparentButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
    // Nothing: the button only catches clicks on whatever lies beneath it.
}

void AltLookAndFeel_transparentButton::drawRotarySlider (juce::Graphics& g, int, int, int width, int, float sliderPos, float, float, juce::Slider&)
{
    // The whole frame, unscaled when the slider bounds are the layout's 70 pixels wide. Unlike
    // the dark knobs, the middle frame serves everything from 0.5 up to just under 64 / 126.
    const auto frame = filmstripFrameFor (sliderPos);

    const auto filmstrip = HiDpiImages::load (BinaryData::bouton_G_70x70_png,
                                              BinaryData::bouton_G_70x70_pngSize,
                                              BinaryData::bouton_G_70x70_2x_png,
                                              BinaryData::bouton_G_70x70_2x_pngSize);

    HiDpiImages::draw (g, filmstrip, 45, 0, width, filmstripFrameSize, 0, frame * filmstripFrameSize, filmstripFrameSize, filmstripFrameSize);
}

juce::Slider::SliderLayout AltLookAndFeel_transparentButton::getSliderLayout (juce::Slider&)
{
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 50, 0, 70, 70 };
    layout.textBoxBounds = { 2, 37, 41, 15 };
    return layout;
}
