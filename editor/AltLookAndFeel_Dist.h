// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AltLookAndFeel.h"

/** The unipolar dark knob of distance and width: its light-blue arc grows from the start of
    the scale. */
class AltLookAndFeel_Dist : public AltLookAndFeel
{
public:
    AltLookAndFeel_Dist() = default;
    ~AltLookAndFeel_Dist() override;

    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AltLookAndFeel_Dist)
};
