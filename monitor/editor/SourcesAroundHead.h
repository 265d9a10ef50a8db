// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/scene/HeardDirection.h"
#include "scene/SharedSceneView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The scene's sources around the head seen from above (see HeadView), each a small dot in its
    colour where the listener hears it: at its heard azimuth from the drawn nose, nearer to the
    head the higher or lower it is heard, and hollow below the head's horizon. Its centre is the
    head's; it draws nothing without sources and takes no clicks. */
class SourcesAroundHead : public juce::Component
{
public:
    /** A source on the head's horizon lies this far from the head's centre, in editor pixels. */
    static constexpr float horizonRadius = 60.0f;
    static constexpr float dotRadius = 3.5f;
    /** How far from its centre the drawing may reach: its size is twice this. */
    static constexpr int reach = (int) horizonRadius + (int) dotRadius + 3;

    struct Dot
    {
        juce::Point<float> offset; // from the head's centre, editor pixels, y down
        juce::uint32 colour = 0;
        bool below = false;

        bool operator== (const Dot& other) const noexcept { return offset == other.offset && colour == other.colour && below == other.below; }
    };

    SourcesAroundHead();

    /** Places the sources for a head turned by yaw, pitch and roll; repaints when any dot moved. */
    void show (const std::vector<SharedSource>& sources, float yawDegrees, float pitchDegrees, float rollDegrees);

    const std::vector<Dot>& getDots() const noexcept { return dots; }

    /** Where a direction heard from a head turned by the yaw is drawn, from the head's centre:
        the yaw turns the drawn nose counter-clockwise, and the heard azimuth turns on from it. */
    static Dot dotOf (corvane::monitor::HeardDirection heard, float yawDegrees);

    void paint (juce::Graphics& g) override;

private:
    std::vector<Dot> dots, placed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcesAroundHead)
};
