// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/SourcesAroundHead.h"

#include <cmath>

SourcesAroundHead::SourcesAroundHead()
{
    setInterceptsMouseClicks (false, false);
}

SourcesAroundHead::Dot SourcesAroundHead::dotOf (corvane::monitor::HeardDirection heard, float yawDegrees)
{
    // Screen angles grow clockwise from up; the nose and the heard azimuth turn the other way.
    const auto screen = -juce::degreesToRadians ((double) (std::isfinite (yawDegrees) ? yawDegrees : 0.0f) + (double) heard.azimuthDegrees);
    const auto radius = (double) horizonRadius * std::cos (juce::degreesToRadians ((double) heard.elevationDegrees));

    Dot dot;
    dot.offset = { (float) (radius * std::sin (screen)), (float) (-radius * std::cos (screen)) };
    dot.below = heard.elevationDegrees < -1.0f;
    return dot;
}

void SourcesAroundHead::show (const std::vector<SharedSource>& sources, float yawDegrees, float pitchDegrees, float rollDegrees)
{
    placed.clear();

    for (const auto& source : sources)
    {
        auto dot = dotOf (corvane::monitor::HeardDirection::ofSource (source, yawDegrees, pitchDegrees, rollDegrees), yawDegrees);
        dot.colour = source.colour | 0xff000000u; // drawn opaque whatever the track's colour says
        placed.push_back (dot);
    }

    if (placed != dots)
    {
        dots.swap (placed);
        repaint();
    }
}

void SourcesAroundHead::paint (juce::Graphics& g)
{
    const auto centre = getLocalBounds().toFloat().getCentre();

    for (const auto& dot : dots)
    {
        const auto area = juce::Rectangle<float> (2.0f * dotRadius, 2.0f * dotRadius).withCentre (centre + dot.offset);
        const juce::Colour colour (dot.colour);

        // A dark rim keeps light and dark colours apart from the disc behind.
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (area.expanded (1.0f));
        g.setColour (colour);

        if (dot.below)
            g.drawEllipse (area.reduced (0.75f), 1.5f);
        else
            g.fillEllipse (area);
    }
}
