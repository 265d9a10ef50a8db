// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SourceLabel.h"

#include "editor/PadDrawing.h"
#include "processor/SceneSource.h"

#include <cmath>

namespace
{
constexpr float gapX = 12.0f;      // from the cross's centre to the text's near side
constexpr float gapY = 8.0f;       // from the cross's centre to the text's bottom (or top)
constexpr float boxHeight = 15.0f; // the text's line
const juce::Colour shadowColour (0x99000000);
} // namespace

SourceLabel::SourceLabel (const SceneSource& source, int position, float padWidth, float padHeight)
    : text (textFor (source, position))
    , colour (source.markerColour)
{
    const float x = padWidth * source.padX;
    const float y = padHeight * source.padY;
    const float width = juce::jmin (maxWidth, std::ceil (font.getStringWidthFloat (text)) + 2.0f);

    // Right of the cross and above it, unless the pad would cut the text there.
    const float left = x + gapX + width <= padWidth ? x + gapX : juce::jmax (0.0f, x - gapX - width);
    const float top = y - gapY - boxHeight >= 0.0f ? y - gapY - boxHeight : y + gapY;

    area = { left, top, width, boxHeight };
}

juce::String SourceLabel::textFor (const SceneSource& source, int position)
{
    // Without a name: its number for remote control.
    if (source.trackName.isNotEmpty())
        return source.trackName;

    return juce::String (source.objectNumber > 0 ? source.objectNumber : position + 1);
}

juce::Rectangle<int> SourceLabel::getBounds() const
{
    // The shadow lies a pixel to the right and below.
    return paddrawing::pixelsCovering (area.withTrimmedRight (-1.0f).withTrimmedBottom (-1.0f));
}

void SourceLabel::draw (juce::Graphics& g) const
{
    // A dark shadow keeps the text readable over whatever lies behind the translucent window.
    g.setFont (font);
    g.setColour (shadowColour);
    g.drawText (text, area.translated (1.0f, 1.0f), juce::Justification::centredLeft, true);
    g.setColour (colour);
    g.drawText (text, area, juce::Justification::centredLeft, true);
}
