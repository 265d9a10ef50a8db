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

    Azimuth is circular, so a part that reaches past the left or right edge of the pad (a
    source at 180 degrees, a dot beside an edge) is drawn again where it comes in from the
    other edge.
*/
class SourceShape
{
public:
    SourceShape (const SceneSource& source, float padWidth, float padHeight, bool isPicked);

    /** Draws the source. The path is the caller's scratch space, kept between calls so that
        drawing a scene of many sources allocates no path storage for each one.
    */
    void draw (juce::Graphics& g, juce::Path& scratch) const;

    /** The rows of every pixel the drawing can touch lie in these: the cross (and circle),
        then the right and the left dot, each where it is placed (a part drawn again at the
        other edge lies in the same rows). */
    std::array<juce::Rectangle<int>, 3> getAreas() const;

    /** The smallest rectangle holding every pixel the drawing can touch, parts drawn again at
        the other edge included. */
    juce::Rectangle<int> getBounds() const;

private:
    /** Whether a part covering an area is drawn moved by a shift: by 0 always, by +padWidth
        when it reaches past the left edge, by -padWidth past the right. */
    bool isDrawnAt (juce::Rectangle<int> area, float shift) const;

    void drawMarker (juce::Graphics& g, juce::Path& scratch, float centreX) const;

    float padWidth;
    float x, y;
    float dotSize;
    float rightDotX, leftDotX;
    juce::Colour markerColour, dotColour;
    bool picked;
    bool elsewhere; // a source of another process, drawn with a ring round its marker
};
