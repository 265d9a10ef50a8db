// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AltLookAndFeel_Yaw.h"

#include "HiDpiImages.h"

#include <BinaryData.h>

AltLookAndFeel_Yaw::~AltLookAndFeel_Yaw() = default;

void AltLookAndFeel_Yaw::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float, juce::Slider&)
{
    // The image cache decodes the strip once per process; this is a lookup.
    drawDarkKnobFrame (g,
                       HiDpiImages::load (BinaryData::bouton_AW_Centre0_70x70_V3_png,
                                          BinaryData::bouton_AW_Centre0_70x70_V3_pngSize,
                                          BinaryData::bouton_AW_Centre0_70x70_V3_2x_png,
                                          BinaryData::bouton_AW_Centre0_70x70_V3_2x_pngSize),
                       sliderPos);
}
