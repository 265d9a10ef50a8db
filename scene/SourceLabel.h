// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

struct SceneSource;

/** The text the scene can write beside a source: its track's name, or its object number where
    the host names no track. It sits above and to the right of the cross, clear of the dots of
    a source with no width, and moves to the cross's other side where the pad would cut it.
*/
class SourceLabel
{
public:
    static constexpr float textHeight = 13.0f;
    static constexpr float maxWidth = 160.0f; // longer names end in an ellipsis

    /** The label of the source at a registry position. */
    SourceLabel (const SceneSource& source, int position, float padWidth, float padHeight);

    /** The track's name, or the object number (position + 1) where the host gives none. */
    static juce::String textFor (const SceneSource& source, int position);

    const juce::String& getText() const noexcept { return text; }

    /** Every pixel the text can touch, its shadow included. */
    juce::Rectangle<int> getBounds() const;

    void draw (juce::Graphics& g) const;

private:
    juce::String text;
    juce::Font font { textHeight };
    juce::Rectangle<float> area;
    juce::Colour colour;
};
