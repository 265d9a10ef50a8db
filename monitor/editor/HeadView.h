// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The listener's head seen from above, turned by the yaw: nose up at 0 degrees, a positive
    yaw turning it to the left (counter-clockwise on the screen). It is transparent around the
    head, so the disc behind it shows. */
class HeadView : public juce::Component
{
public:
    HeadView();
    ~HeadView() override;

    /** Repaints only when the angle differs from the one shown; a value that is not a number
        leaves the head where it is. */
    void setYaw (float degrees);
    float getYaw() const noexcept { return yawDegrees; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image headImage;
    float yawDegrees = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadView)
};
