// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Pad.h"

#include "PadDrawing.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneSource.h"

#include <cmath>

// Keeps its own copy of the source's normalised values, with elevation stored upside down because
// y grows downwards on screen. After construction the copy changes in two places, updateSource for
// values handed in and dragSourceTo for the mouse. Both follow one order: record the look and the
// covered area, change the members, then let repaintChange compare. The painting and the repaint
// area both take their positions from getShape, so they stay in agreement.
Pad::Pad (QuellmarAudioProcessor& processorToDrive)
    : distance (processorToDrive.getParameter (QuellmarAudioProcessor::distanceIndex))
    , width (processorToDrive.getParameter (QuellmarAudioProcessor::widthIndex))
    , padX (processorToDrive.getParameter (QuellmarAudioProcessor::azimuthIndex))
    , padY (1.0f - processorToDrive.getParameter (QuellmarAudioProcessor::elevationIndex))
    , processor (&processorToDrive)
{
}

Pad::Shape Pad::getShape() const noexcept
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Closer sources draw bigger dots; the pair spreads by the width, less towards the poles.
    const float size = std::sqrt (1.0f - juce::jmax (distance, 0.25f)) * 17.0f + 5.0f;
    // Full spread on the horizon (padY 0.5) and none at the poles (padY 0 or 1), where both dots
    // fall on the cross.
    const float spread = 1.0f - 2.0f * std::abs (padY - 0.5f);
    // At most a quarter of the pad to either side. With width 1, padY 0.5 and padX 0.9 the right
    // dot would lie at 1.15 of the pad's width, and pairPositions brings it back to 0.15.
    const float offset = w * 0.25f * width * spread;
    const auto [right, left] = paddrawing::pairPositions (w * padX, offset, w);

    return { w * padX, h * padY, size, right, left };
}

Pad::Look Pad::getLook() const noexcept
{
    return { padX, padY, distance, width, dotColour.getARGB(), markerColour.getARGB() };
}

// Must cover whatever paint draws: a shape added there but not here would leave its old pixels
// behind when the source moves.
juce::RectangleList<int> Pad::getDrawnArea() const
{
    const auto shape = getShape();
    juce::RectangleList<int> area (paddrawing::pixelsCovering (paddrawing::crossArea (shape.x, shape.y)));
    area.add (paddrawing::pixelsCovering (paddrawing::dotArea (shape.rightDotX, shape.y, shape.dotSize)));
    area.add (paddrawing::pixelsCovering (paddrawing::dotArea (shape.leftDotX, shape.y, shape.dotSize)));
    return area;
}

void Pad::repaintChange (const Look& lookBefore, const juce::RectangleList<int>& areaBefore)
{
    // A refresh that brings what the pad already shows repaints nothing.
    if (getLook() == lookBefore)
        return;

    auto areas = areaBefore;
    areas.add (getDrawnArea());
    paddrawing::repaintRows (*this, areas);
}

void Pad::updateSource (float azimuth, float elevation, float newDistance, float newWidth, const juce::Colour& colour)
{
    const auto lookBefore = getLook();
    const auto areaBefore = getDrawnArea();

    padX = azimuth;
    padY = 1.0f - elevation;
    distance = newDistance;
    width = newWidth;
    markerColour = colour;
    dotColour = newDistance < 0.25f ? juce::Colour (SceneSource::nearColour) : colour;

    repaintChange (lookBefore, areaBefore);
}

void Pad::mouseDown (const juce::MouseEvent& event)
{
    // Both gestures open before the first value is sent and stay open until mouseUp, so the host
    // sees the whole drag as one change of each parameter.
    processor->beginParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    processor->beginParameterChangeGesture (QuellmarAudioProcessor::elevationIndex);
    dragSourceTo (event);
}

void Pad::mouseDrag (const juce::MouseEvent& event)
{
    dragSourceTo (event);
}

void Pad::mouseUp (const juce::MouseEvent&)
{
    processor->endParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    processor->endParameterChangeGesture (QuellmarAudioProcessor::elevationIndex);
}

void Pad::dragSourceTo (const juce::MouseEvent& event)
{
    // A pad without an area maps no position to a direction.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto lookBefore = getLook();
    const auto areaBefore = getDrawnArea();

    // Leaving by a side carries on from the other: on a pad 385 pixels wide, x = -77 gives -0.2,
    // which wraps to 0.8. Elevation has ends, so y is clamped instead.
    padX = (float) padgeometry::wrapAround ((double) event.x / (double) getWidth());
    padY = (float) juce::jlimit (0.0, 1.0, (double) event.y / (double) getHeight());

    repaintChange (lookBefore, areaBefore);

    processor->setDirectionNotifyingHost (padX, 1.0f - padY);
}

void Pad::paint (juce::Graphics& g)
{
    const auto shape = getShape();

    g.setColour (markerColour);
    paddrawing::drawCross (g, shape.x, shape.y);

    g.setColour (dotColour);
    paddrawing::fillDot (g, shape.rightDotX, shape.y, shape.dotSize);
    paddrawing::fillDot (g, shape.leftDotX, shape.y, shape.dotSize);
}
