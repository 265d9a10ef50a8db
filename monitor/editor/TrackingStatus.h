// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

/** The head-tracking panel's text, one block under the other, each wrapped at word boundaries:
    where the endpoint listens (or why it does not), how many tracker messages arrived and how
    many of them were refused, and the last problem, in a warning colour, when there is one.

    A word wider than the panel (a settings path, a long address) is broken after a '/' where it
    can be, else where it must. What does not fit is left off by whole lines, and the last line
    shown of a block that lost lines ends in an ellipsis. The status gives up its lines first, so
    that the count and the first lines of the problem stay in view. The panel's frame and heading
    are in the background artwork. */
class TrackingStatus : public juce::Component
{
public:
    static const juce::Colour warningColour;

    TrackingStatus();
    ~TrackingStatus() override;

    /** Shows the texts; repaints only when one of them changes. */
    void show (const juce::String& status, uint64_t messagesReceived, uint64_t messagesRefused, const juce::String& problem);

    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getMessagesText() const noexcept { return messagesText; }
    const juce::String& getProblemText() const noexcept { return problemText; }

    /** The height the three blocks need at the component's width, whether or not it has it. */
    float getNeededHeight() const;

    /** The lines drawn at the component's size, block after block. */
    juce::StringArray getShownLines() const;

    void paint (juce::Graphics& g) override;

private:
    struct Block
    {
        const juce::String& text;
        juce::Font font;
        juce::Colour colour;
        float gapAfter;
    };

    std::array<Block, 3> blocks() const;
    juce::StringArray wrap (const Block& block) const;

    /** Each block's lines as drawn: as many as fit, the last ending in an ellipsis if some did not. */
    std::array<juce::StringArray, 3> shownLines() const;

    juce::String statusText, messagesText, problemText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackingStatus)
};
