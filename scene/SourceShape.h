// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

struct SceneSource;

/** One source as the scene pad draws it: the cross at its direction (with a circle round it
    while it is picked) and the two dots of its stereo pair, placed on a pad of a given size;
    and the pixels that this drawing can touch, so that a change repaints just those.
*/
class SourceShape
{
public:
    SourceShape (const SceneSource& source, float padWidth, float padHeight, bool isPicked);

    /** Draws the source. The path is the caller's scratch space, kept between calls so that
        drawing a scene of many sources allocates no path storage for each one.
    */
    void draw (juce::Graphics& g, juce::Path& scratch) const;

    /** Every pixel the drawing can touch lies in one of these: the cross (and circle), then the
        right and the left dot. */
    std::array<juce::Rectangle<int>, 3> getAreas() const;

    /** The smallest rectangle holding all three areas. */
    juce::Rectangle<int> getBounds() const;

private:
    float x, y;
    float dotSize;
    float rightDotX, leftDotX;
    juce::Colour markerColour, dotColour;
    bool picked;
};
