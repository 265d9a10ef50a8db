// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AltLookAndFeel_Dist.h"

#include "HiDpiImages.h"

#include <BinaryData.h>

AltLookAndFeel_Dist::~AltLookAndFeel_Dist() = default;

void AltLookAndFeel_Dist::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float, juce::Slider&)
{
    // The image cache decodes the strip once per process; this is a lookup.
    drawDarkKnobFrame (g,
                       HiDpiImages::load (BinaryData::bouton_AW_70x70_png,
                                          BinaryData::bouton_AW_70x70_pngSize,
                                          BinaryData::bouton_AW_70x70_2x_png,
                                          BinaryData::bouton_AW_70x70_2x_pngSize),
                       sliderPos);
}
