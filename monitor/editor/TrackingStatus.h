// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

/** The head-tracking panel's text, one block under the other, each wrapped at word boundaries:
    where the endpoint listens (or why it does not), how many tracker messages arrived, and the
    last problem, in a warning colour, when there is one. What does not fit is left off by
    whole lines. The panel's frame and heading are in the background artwork. */
class TrackingStatus : public juce::Component
{
public:
    static const juce::Colour warningColour;

    TrackingStatus();
    ~TrackingStatus() override;

    /** Shows the texts; repaints only when one of them changes. */
    void show (const juce::String& status, uint64_t messagesReceived, const juce::String& problem);

    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getMessagesText() const noexcept { return messagesText; }
    const juce::String& getProblemText() const noexcept { return problemText; }

    /** The height the three blocks need at the component's width, whether or not it has it. */
    float getNeededHeight() const;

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
    juce::TextLayout layOut (const Block& block) const;

    juce::String statusText, messagesText, problemText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackingStatus)
};
