// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AltLookAndFeel.h"

/** The bipolar dark knob of azimuth and elevation: its light-blue arc grows from 12 o'clock,
    and only the exact middle shows the centre mark. */
class AltLookAndFeel_Yaw : public AltLookAndFeel
{
public:
    AltLookAndFeel_Yaw() = default;
    ~AltLookAndFeel_Yaw() override;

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
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AltLookAndFeel_Yaw)
};
