// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/TrackingStatus.h"

#include <cmath>

const juce::Colour TrackingStatus::warningColour (0xffffa14a);

TrackingStatus::TrackingStatus()
{
    setInterceptsMouseClicks (false, false);
}

TrackingStatus::~TrackingStatus() = default;

void TrackingStatus::show (const juce::String& status, uint64_t messagesReceived, const juce::String& problem)
{
    const auto messages = "Messages received: " + juce::String (messagesReceived);

    if (status == statusText && messages == messagesText && problem == problemText)
        return;

    statusText = status;
    messagesText = messages;
    problemText = problem;
    repaint();
}

std::array<TrackingStatus::Block, 3> TrackingStatus::blocks() const
{
    // Fonts are made here, not kept, so that they resolve under the editor's look when drawn.
    return { Block { statusText, juce::Font (13.0f), juce::Colour (0xffe4e8ec), 4.0f },
             Block { messagesText, juce::Font (12.0f), juce::Colour (0xff9aa3ac), 6.0f },
             Block { problemText, juce::Font (12.0f), warningColour, 0.0f } };
}

juce::TextLayout TrackingStatus::layOut (const Block& block) const
{
    juce::AttributedString text;
    text.append (block.text, block.font, block.colour);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setJustification (juce::Justification::topLeft);

    juce::TextLayout layout;
    layout.createLayout (text, (float) getWidth());
    return layout;
}

float TrackingStatus::getNeededHeight() const
{
    float height = 0.0f;

    for (const auto& block : blocks())
        if (block.text.isNotEmpty())
            height += layOut (block).getHeight() + block.gapAfter;

    return height;
}

void TrackingStatus::paint (juce::Graphics& g)
{
    float top = 0.0f;

    for (const auto& block : blocks())
    {
        if (block.text.isEmpty())
            continue;

        const auto layout = layOut (block);

        // Only the lines that fit whole: a line cut in half reads worse than one left off.
        float bottom = top;

        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            const auto lineBottom = top + layout.getLine (i).getLineBoundsY().getEnd();

            if (lineBottom > (float) getHeight())
                break;

            bottom = lineBottom;
        }

        if (bottom > top)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (juce::Rectangle<float> (0.0f, top, (float) getWidth(), bottom - top).getSmallestIntegerContainer());
            layout.draw (g, { 0.0f, top, (float) getWidth(), layout.getHeight() });
        }

        top += layout.getHeight() + block.gapAfter;
    }
}
