// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SourceShape.h"

#include "editor/PadDrawing.h"
#include "processor/SceneSource.h"

#include <cmath>

namespace
{
constexpr float pickCircleRadius = 15.0f;
} // namespace

SourceShape::SourceShape (const SceneSource& source, float padWidth, float padHeight, bool isPicked)
    : x (padWidth * source.padX)
    , y (padHeight * source.padY)
    , markerColour (source.markerColour)
    , dotColour (source.dotColour)
    , picked (isPicked)
{
    // Closer sources draw bigger dots; the pair spreads by the width, less towards the poles.
    const float m = (float) ((double) source.distance > 0.25 ? (double) source.distance : 0.25);
    dotSize = std::sqrt (1.0f - m) * 17.0f + 5.0f;

    const float b = padWidth * 0.25f;
    const float c = (float) (1.0 - std::abs ((double) source.padY - 0.5) * 2.0);
    const auto dots = paddrawing::pairPositions (x, b * source.width * c, padWidth);
    rightDotX = dots.first;
    leftDotX = dots.second;
}

void SourceShape::draw (juce::Graphics& g, juce::Path& scratch) const
{
    g.setColour (markerColour);
    paddrawing::fillCross (g, scratch, x, y);

    if (picked)
    {
        scratch.clear();
        scratch.addEllipse (x - pickCircleRadius, y - pickCircleRadius, 2.0f * pickCircleRadius, 2.0f * pickCircleRadius);
        g.strokePath (scratch, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (dotColour);
    const auto right = paddrawing::dotArea (rightDotX, y, dotSize);
    const auto left = paddrawing::dotArea (leftDotX, y, dotSize);

    // Dots apart share no pixel, so one fill of both gives the pixels of two fills; dots that
    // overlap are drawn one over the other.
    if (paddrawing::pixelsCovering (right).intersects (paddrawing::pixelsCovering (left)))
    {
        paddrawing::fillDot (g, scratch, rightDotX, y, dotSize);
        paddrawing::fillDot (g, scratch, leftDotX, y, dotSize);
        return;
    }

    scratch.clear();
    scratch.addEllipse (right);
    scratch.addEllipse (left);
    g.fillPath (scratch);
}

std::array<juce::Rectangle<int>, 3> SourceShape::getAreas() const
{
    // The circle's stroke reaches half its thickness beyond the radius.
    const auto cross = picked ? juce::Rectangle<float> (x, y, 0.0f, 0.0f).expanded (pickCircleRadius + 0.5f)
                              : paddrawing::crossArea (x, y);

    return { paddrawing::pixelsCovering (cross),
             paddrawing::pixelsCovering (paddrawing::dotArea (rightDotX, y, dotSize)),
             paddrawing::pixelsCovering (paddrawing::dotArea (leftDotX, y, dotSize)) };
}

juce::Rectangle<int> SourceShape::getBounds() const
{
    const auto areas = getAreas();
    return areas[0].getUnion (areas[1]).getUnion (areas[2]);
}
