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
// Round a source of another process: clear of the largest dot (19.7 px across), which is drawn
// over the marker, and just past the cross's arms.
constexpr float elsewhereRingRadius = 13.0f;
} // namespace

SourceShape::SourceShape (const SceneSource& source, float padWidthToUse, float padHeight, bool isPicked)
    : padWidth (padWidthToUse)
    , x (padWidthToUse * source.padX)
    , y (padHeight * source.padY)
    , markerColour (source.markerColour)
    , dotColour (source.dotColour)
    , picked (isPicked)
    , elsewhere (source.isElsewhere())
{
    // Closer sources draw bigger dots; the pair spreads by the width, less towards the poles.
    const float m = (float) ((double) source.distance > 0.25 ? (double) source.distance : 0.25);
    dotSize = std::sqrt (1.0f - m) * 17.0f + 5.0f;

    const float b = padWidthToUse * 0.25f;
    const float c = (float) (1.0 - std::abs ((double) source.padY - 0.5) * 2.0);
    const auto dots = paddrawing::pairPositions (x, b * source.width * c, padWidthToUse);
    rightDotX = dots.first;
    leftDotX = dots.second;
}

bool SourceShape::isDrawnAt (juce::Rectangle<int> area, float shift) const
{
    // The pixels covering a part have one to spare on each side (see pixelsCovering): only a
    // part that an edge itself cuts comes in at the other edge.
    if (shift > 0.0f)
        return area.getX() + 1 < 0;

    if (shift < 0.0f)
        return (float) (area.getRight() - 1) > padWidth;

    return true;
}

void SourceShape::draw (juce::Graphics& g, juce::Path& scratch) const
{
    // Each part where it is placed, and again a pad's width away where an edge cuts it; from
    // left to right, so that parts that overlap are drawn in one order however they wrap.
    const float shifts[] { -padWidth, 0.0f, padWidth };
    const auto areas = getAreas();

    g.setColour (markerColour);

    for (const float shift : shifts)
        if (isDrawnAt (areas[0], shift))
            drawMarker (g, scratch, x + shift);

    std::array<float, 6> dots {};
    size_t count = 0;

    for (const float shift : shifts)
    {
        if (isDrawnAt (areas[1], shift))
            dots[count++] = rightDotX + shift;

        if (isDrawnAt (areas[2], shift))
            dots[count++] = leftDotX + shift;
    }

    g.setColour (dotColour);

    // Two dots apart share no pixel, so one fill of both gives the pixels of two fills. Dots
    // that overlap are drawn one over the other, and so, more simply, is the rare source with
    // a part drawn again at the other edge.
    const bool oneFill = count == 2 && !paddrawing::pixelsCovering (paddrawing::dotArea (dots[0], y, dotSize))
                                            .intersects (paddrawing::pixelsCovering (paddrawing::dotArea (dots[1], y, dotSize)));

    if (oneFill)
    {
        scratch.clear();
        scratch.addEllipse (paddrawing::dotArea (dots[0], y, dotSize));
        scratch.addEllipse (paddrawing::dotArea (dots[1], y, dotSize));
        g.fillPath (scratch);
        return;
    }

    for (size_t i = 0; i < count; ++i)
        paddrawing::fillDot (g, scratch, dots[i], y, dotSize);
}

void SourceShape::drawMarker (juce::Graphics& g, juce::Path& scratch, float centreX) const
{
    paddrawing::fillCross (g, scratch, centreX, y);

    if (elsewhere && !picked)
    {
        scratch.clear();
        scratch.addEllipse (centreX - elsewhereRingRadius, y - elsewhereRingRadius, 2.0f * elsewhereRingRadius, 2.0f * elsewhereRingRadius);
        g.strokePath (scratch, juce::PathStrokeType (1.0f));
    }

    if (picked)
    {
        scratch.clear();
        scratch.addEllipse (centreX - pickCircleRadius, y - pickCircleRadius, 2.0f * pickCircleRadius, 2.0f * pickCircleRadius);
        g.strokePath (scratch, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

std::array<juce::Rectangle<int>, 3> SourceShape::getAreas() const
{
    // The circle's stroke reaches half its thickness beyond the radius.
    const auto cross = picked      ? juce::Rectangle<float> (x, y, 0.0f, 0.0f).expanded (pickCircleRadius + 0.5f)
                       : elsewhere ? juce::Rectangle<float> (x, y, 0.0f, 0.0f).expanded (elsewhereRingRadius + 0.5f).getUnion (paddrawing::crossArea (x, y))
                                   : paddrawing::crossArea (x, y);

    return { paddrawing::pixelsCovering (cross),
             paddrawing::pixelsCovering (paddrawing::dotArea (rightDotX, y, dotSize)),
             paddrawing::pixelsCovering (paddrawing::dotArea (leftDotX, y, dotSize)) };
}

juce::Rectangle<int> SourceShape::getBounds() const
{
    const auto areas = getAreas();
    auto bounds = areas[0];

    for (const auto& area : areas)
        for (const float shift : { -padWidth, 0.0f, padWidth })
            if (isDrawnAt (area, shift))
                bounds = bounds.getUnion (area.translated ((int) std::lround (shift), 0));

    return bounds;
}
