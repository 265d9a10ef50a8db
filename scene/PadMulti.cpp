// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PadMulti.h"

#include "editor/PadDrawing.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"

#include <cmath>

namespace
{
constexpr double hoverThreshold = 0.005;  // squared distance in pad units
const juce::Colour gridColour (0x7f0b72f2); // half-transparent accent, 0x7f: withAlpha (0.5f) would give 0x80

} // namespace

PadMulti::PadMulti() = default;

SceneSource* PadMulti::findHoveredSource()
{
    auto* owner = hoveredOwner.get();

    if (hoveredIndex < 0 || owner == nullptr)
    {
        hoveredIndex = -1;
        return nullptr;
    }

    if (hoveredIndex < sceneRegistry.size() && sceneRegistry.getReference (hoveredIndex).owner == owner)
        return &sceneRegistry.getReference (hoveredIndex);

    // The registry shifted under the pointer: follow the same instance, or let it go.
    for (int i = 0; i < sceneRegistry.size(); ++i)
    {
        if (sceneRegistry.getReference (i).owner == owner)
        {
            hoveredIndex = i;
            return &sceneRegistry.getReference (i);
        }
    }

    hoveredIndex = -1;
    hoveredOwner = nullptr;
    return nullptr;
}

void PadMulti::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (gridColour);

    // One column every 45 degrees of azimuth, edges included.
    for (int i = 0; i <= 8; ++i)
        g.drawLine ((float) i * width / 8.0f, 0.0f, (float) i * width / 8.0f, height, 1.0f);

    // Rows at +72, +36, 0, -36 and -72 degrees of elevation.
    const float first = height * 18.0f / 180.0f;
    const float step = height * 36.0f / 180.0f;

    for (int j = 0; j <= 4; ++j)
        g.drawLine (0.0f, first + (float) j * step, width, first + (float) j * step, 1.0f);

    for (int k = 0; k < sceneRegistry.size(); ++k)
    {
        const auto& source = sceneRegistry.getReference (k);

        if (! source.isVisible)
            continue;

        const float o = width * source.padX;
        const float t = height * source.padY;

        g.setColour (source.markerColour);
        paddrawing::drawCross (g, o, t);

        if (k == hoveredIndex)
        {
            juce::Path circle;
            circle.addEllipse (o - 15.0f, t - 15.0f, 30.0f, 30.0f);
            g.strokePath (circle, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }

        // Closer sources draw bigger dots; the pair spreads by the width, less towards the poles.
        const float m = (float) ((double) source.distance > 0.25 ? (double) source.distance : 0.25);
        const float s = std::sqrt (1.0f - m) * 17.0f + 5.0f;
        const float b = width * 0.25f;
        const float c = (float) (1.0 - std::abs ((double) source.padY - 0.5) * 2.0);
        const float offset = b * source.width * c;

        g.setColour (source.dotColour);
        paddrawing::fillPair (g, o, t, offset, width, s);
    }
}

void PadMulti::mouseMove (const juce::MouseEvent& event)
{
    hoveredIndex = -1;
    hoveredOwner = nullptr;

    // A pad without an area maps no position to the scene.
    if (getWidth() > 0 && getHeight() > 0)
    {
        const float u = (float) event.x / (float) getWidth();
        const float v = (float) event.y / (float) getHeight();

        float best = 10000.0f;
        int bestIndex = -1;

        // Hidden sources can be picked too; among equals the later record wins.
        for (int i = 0; i < sceneRegistry.size(); ++i)
        {
            const auto& source = sceneRegistry.getReference (i);
            const float dy = source.padY - v;
            const float dx = source.padX - u;
            const float d = dy * dy + dx * dx;

            if (d <= best)
            {
                best = d;
                bestIndex = i;
            }
        }

        if ((double) best < hoverThreshold && bestIndex >= 0)
        {
            hoveredIndex = bestIndex;
            hoveredOwner = sceneRegistry.getReference (bestIndex).owner;
        }
    }

    repaint();
}

void PadMulti::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    hoveredOwner = nullptr;
    repaint();
}

void PadMulti::mouseDown (const juce::MouseEvent& event)
{
    auto* source = findHoveredSource();

    if (source == nullptr || source->owner == nullptr)
        return;

    source->owner->beginParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    source->owner->beginParameterChangeGesture (QuellmarAudioProcessor::elevationIndex);
    dragSourceTo (event);
}

void PadMulti::mouseDrag (const juce::MouseEvent& event)
{
    dragSourceTo (event);
}

void PadMulti::dragSourceTo (const juce::MouseEvent& event)
{
    auto* source = findHoveredSource();

    if (source == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    const double u = padgeometry::wrapAround ((double) event.x / (double) getWidth());
    const double v = juce::jlimit (0.0, 1.0, (double) event.y / (double) getHeight());

    source->padX = (float) u;
    source->padY = (float) v;
    repaint();

    if (source->owner != nullptr)
        source->owner->setDirectionNotifyingHost (source->padX, 1.0f - source->padY);
}

void PadMulti::mouseUp (const juce::MouseEvent&)
{
    auto* source = findHoveredSource();

    if (source == nullptr || source->owner == nullptr)
        return;

    source->owner->endParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    source->owner->endParameterChangeGesture (QuellmarAudioProcessor::elevationIndex);
}

void PadMulti::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* source = findHoveredSource();

    if (source == nullptr || source->owner == nullptr)
        return;

    auto* owner = source->owner;
    owner->beginParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    owner->beginParameterChangeGesture (QuellmarAudioProcessor::elevationIndex);
    source->padX = 0.5f;
    source->padY = 0.5f;
    repaint();
    owner->setDirectionNotifyingHost (0.5f, 0.5f);
    owner->endParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex);
    owner->endParameterChangeGesture (QuellmarAudioProcessor::elevationIndex);
}
