// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>

// What the pads draw alike (the editor's two and the scene's): the cross at a source and the
// dots of its pair, and the wrap-around of azimuth.

namespace paddrawing
{
/** A cross of four arms 9 pixels long around an open centre 6 pixels wide. */
inline void drawCross (juce::Graphics& g, float x, float y)
{
    g.drawLine (x - 12.0f, y, x - 3.0f, y, 2.0f);
    g.drawLine (x + 3.0f, y, x + 12.0f, y, 2.0f);
    g.drawLine (x, y - 12.0f, x, y - 3.0f, 2.0f);
    g.drawLine (x, y + 3.0f, x, y + 12.0f, 2.0f);
}

/** The same cross filled as one path, in a path the caller keeps. The arms never share a pixel,
    so this gives the pixels of the four lines drawn one by one. */
inline void fillCross (juce::Graphics& g, juce::Path& scratch, float x, float y)
{
    scratch.clear();
    scratch.addLineSegment ({ x - 12.0f, y, x - 3.0f, y }, 2.0f);
    scratch.addLineSegment ({ x + 3.0f, y, x + 12.0f, y }, 2.0f);
    scratch.addLineSegment ({ x, y - 12.0f, x, y - 3.0f }, 2.0f);
    scratch.addLineSegment ({ x, y + 3.0f, x, y + 12.0f }, 2.0f);
    g.fillPath (scratch);
}

inline void fillDot (juce::Graphics& g, float x, float y, float size)
{
    g.fillEllipse (x - size / 2.0f, y - size / 2.0f, size, size);
}

/** The same dot, in a path the caller keeps. */
inline void fillDot (juce::Graphics& g, juce::Path& scratch, float x, float y, float size)
{
    scratch.clear();
    scratch.addEllipse (x - size / 2.0f, y - size / 2.0f, size, size);
    g.fillPath (scratch);
}

/** Where the two dots of a stereo pair lie, offset either side of x (right, then left); a dot
    that passes an edge of the pad comes in again from the other, as azimuth does. */
inline std::pair<float, float> pairPositions (float x, float offset, float padWidth)
{
    float right = x + offset;
    if (right > padWidth)
        right -= padWidth;

    float left = x - offset;
    if (left < 0.0f)
        left += padWidth;

    return { right, left };
}

/** The area a cross drawn at (x, y) lies in. */
inline juce::Rectangle<float> crossArea (float x, float y)
{
    return juce::Rectangle<float> (x, y, 0.0f, 0.0f).expanded (12.0f);
}

/** The area a dot drawn at (x, y) lies in. */
inline juce::Rectangle<float> dotArea (float x, float y, float size)
{
    return { x - size / 2.0f, y - size / 2.0f, size, size };
}

/** Whole pixels covering an area, with a pixel to spare for the edge's smoothing. */
inline juce::Rectangle<int> pixelsCovering (juce::Rectangle<float> area)
{
    return area.getSmallestIntegerContainer().expanded (1);
}

/** Repaints the rows of some areas of a component, across the whole window it is in.

    Where a shape reaches past the left or right side of an area being painted, the framework
    smooths it a level or two differently than where the sides of the shape's own component cut
    it. Areas cut only along rows keep a partial repaint exactly equal to a full one, for every
    component they cross (the window's borders and resize corner included).
*/
inline void repaintRows (juce::Component& component, const juce::RectangleList<int>& areas)
{
    if (!component.isShowing())
        return;

    auto* window = component.getTopLevelComponent();

    for (const auto& area : areas)
    {
        const auto rows = window->getLocalArea (&component, area);
        window->repaint (0, rows.getY(), window->getWidth(), rows.getHeight());
    }
}
} // namespace paddrawing

namespace padgeometry
{
/** Azimuth is circular: a position past one side carries on from the other; 0 and 1 stay. */
inline double wrapAround (double u)
{
    if (u < 0.0)
        return u - std::floor (u);

    if (u > 1.0)
        return u - (std::ceil (u) - 1.0);

    return u;
}
} // namespace padgeometry
