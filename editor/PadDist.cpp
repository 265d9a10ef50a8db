// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PadDist.h"

#include "PadDrawing.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneSource.h"

#include <cmath>

namespace
{
// Projects the source onto a circle seen from above and turns mouse positions back into azimuth
// and distance. placePoints does the forward step and stores three points as fractions of the pad,
// which the painting, the repaint area and the look all read; dragSourceTo does the inverse with
// the same constants, so a change to one side needs the same change to the other. Azimuth and
// distance are not stored, only the points made from them, while elevation and width are kept
// because a drag has to supply them again.
constexpr float threeQuarterTurn = 4.712389f; // 3π/2: azimuth 0.5 (the front) points up
constexpr float fullTurn = 6.2831855f;
constexpr float quarterTurn = 1.5707964f;
constexpr float outerRadius = 0.92f; // where 4 m lies, as a fraction of the half-size
} // namespace

PadDist::PadDist (QuellmarAudioProcessor& processorToDrive)
    : elevation (processorToDrive.getParameter (QuellmarAudioProcessor::elevationIndex))
    , width (processorToDrive.getParameter (QuellmarAudioProcessor::widthIndex))
    , processor (&processorToDrive)
{
    // placePoints reads elevation and width, so it runs in the body, after the initialisers have
    // set them.
    placePoints (processorToDrive.getParameter (QuellmarAudioProcessor::azimuthIndex),
                 processorToDrive.getParameter (QuellmarAudioProcessor::distanceIndex));
}

void PadDist::placePoints (float azimuth, float distance)
{
    const float rho = outerRadius * distance;
    // Screen angles run anticlockwise from the right, azimuth clockwise. Azimuth 0.75 gives phi 0,
    // so at full distance the marker lies at x = (0.92 + 1) / 2 = 0.96 and y = 0.5.
    const float phi = threeQuarterTurn - fullTurn * azimuth;

    pointX[0] = (std::cos (phi) * rho + 1.0f) * 0.5f;
    pointY[0] = (1.0f - std::sin (phi) * rho) * 0.5f;

    // The pair turns by the width and draws in towards the centre as the source leaves the
    // horizon: what it covers seen from above.
    const float halfSpread = width * quarterTurn;
    // 1 on the horizon, 0 at either pole. There q is 0 and both dots meet at the centre, while the
    // marker keeps its full radius. At width 1 each dot is turned by 90°, so the two lie opposite
    // each other.
    const float horizon = 1.0f - 2.0f * std::abs (elevation - 0.5f);
    const float q = horizon * rho;

    pointX[1] = (std::cos (phi - halfSpread) * q + 1.0f) * 0.5f;
    pointY[1] = (1.0f - std::sin (phi - halfSpread) * q) * 0.5f;
    pointX[2] = (std::cos (phi + halfSpread) * q + 1.0f) * 0.5f;
    pointY[2] = (1.0f - std::sin (phi + halfSpread) * q) * 0.5f;
}

// The dot size is needed beside the points: elevations 0.25 and 0.75 place the pair alike but draw
// it 7.5 and 12.5 pixels wide.
PadDist::Look PadDist::getLook() const noexcept
{
    return { { pointX[0], pointX[1], pointX[2] }, { pointY[0], pointY[1], pointY[2] }, getDotSize(), dotColour.getARGB(), markerColour.getARGB() };
}

float PadDist::getDotSize() const noexcept
{
    // 5 pixels straight down, 10 on the horizon, 15 straight up.
    return elevation * 10.0f + 5.0f;
}

juce::RectangleList<int> PadDist::getDrawnArea() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float size = getDotSize();

    juce::RectangleList<int> area (paddrawing::pixelsCovering (paddrawing::crossArea (w * pointX[0], h * pointY[0])));
    area.add (paddrawing::pixelsCovering (paddrawing::dotArea (w * pointX[1], h * pointY[1], size)));
    area.add (paddrawing::pixelsCovering (paddrawing::dotArea (w * pointX[2], h * pointY[2], size)));
    return area;
}

void PadDist::repaintChange (const Look& lookBefore, const juce::RectangleList<int>& areaBefore)
{
    // A refresh that brings what the pad already shows repaints nothing.
    if (getLook() == lookBefore)
        return;

    auto areas = areaBefore;
    areas.add (getDrawnArea());
    paddrawing::repaintRows (*this, areas);
}

void PadDist::updateSource (float azimuth, float newElevation, float distance, float newWidth, const juce::Colour& colour)
{
    const auto lookBefore = getLook();
    const auto areaBefore = getDrawnArea();

    markerColour = colour;
    dotColour = distance < 0.25f ? juce::Colour (SceneSource::nearColour) : colour;
    // Elevation and width must be stored before placePoints, which reads them as members;
    // otherwise the dots would be placed from the previous values.
    elevation = newElevation;
    width = newWidth;
    placePoints (azimuth, distance);

    repaintChange (lookBefore, areaBefore);
}

void PadDist::mouseDown (const juce::MouseEvent& event)
{
    // Opened before the first value goes out and closed in mouseUp, so the host can treat the drag
    // as one edit of azimuth and distance.
    processor->beginParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    processor->beginParameterChangeGesture (QuellmarAudioProcessor::distanceIndex);
    dragSourceTo (event);
}

void PadDist::mouseDrag (const juce::MouseEvent& event)
{
    dragSourceTo (event);
}

void PadDist::mouseUp (const juce::MouseEvent&)
{
    processor->endParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    processor->endParameterChangeGesture (QuellmarAudioProcessor::distanceIndex);
}

void PadDist::dragSourceTo (const juce::MouseEvent& event)
{
    // A pad without an area maps no position to a place.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // A drag that leaves the pad counts as being at its nearest edge, which keeps dx and dy within
    // -1 to 1.
    const float u = juce::jlimit (0.0f, 1.0f, (float) event.x / (float) getWidth());
    const float v = juce::jlimit (0.0f, 1.0f, (float) event.y / (float) getHeight());
    const float dx = (u - 0.5f) * 2.0f;
    const float dy = (0.5f - v) * 2.0f;

    float azimuth = (threeQuarterTurn - std::atan2 (dy, dx)) / fullTurn;

    if (azimuth < 0.0f)
        azimuth += 1.0f;

    // atan2 gives -π to π, so the quotient can reach 1.25. Towards the lower left the angle is
    // -3π/4, the quotient 1.125 and the azimuth 0.125, which is behind on the left.
    if (azimuth > 1.0f)
        azimuth -= 1.0f;

    // Everything beyond the 0.92 circle, the corners included, counts as full distance. Inside it
    // the scale is linear: a radius of 0.46 gives 0.5, or 2 m.
    const float distance = juce::jmin (std::sqrt (dx * dx + dy * dy), outerRadius) / outerRadius;

    // Moves the drawing at once instead of leaving it to the editor's next refresh. Elevation and
    // width pass through unchanged.
    updateSource (azimuth, elevation, distance, width, processor->getWidgetColour());

    processor->setParameterNotifyingHost (QuellmarAudioProcessor::azimuthIndex, azimuth);
    processor->setParameterNotifyingHost (QuellmarAudioProcessor::distanceIndex, distance);
}

void PadDist::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (markerColour);
    paddrawing::drawCross (g, w * pointX[0], h * pointY[0]);

    const float size = getDotSize();

    g.setColour (dotColour);
    paddrawing::fillDot (g, w * pointX[1], h * pointY[1], size);
    paddrawing::fillDot (g, w * pointX[2], h * pointY[2], size);
}
