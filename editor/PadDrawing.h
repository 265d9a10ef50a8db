// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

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

inline void fillDot (juce::Graphics& g, float x, float y, float size)
{
    g.fillEllipse (x - size / 2.0f, y - size / 2.0f, size, size);
}

/** The two dots of a stereo pair, offset either side of x; a dot that passes an edge of the
    pad comes in again from the other, as azimuth does. */
inline void fillPair (juce::Graphics& g, float x, float y, float offset, float padWidth, float size)
{
    float right = x + offset;
    if (right > padWidth)
        right -= padWidth;

    float left = x - offset;
    if (left < 0.0f)
        left += padWidth;

    fillDot (g, right, y, size);
    fillDot (g, left, y, size);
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
