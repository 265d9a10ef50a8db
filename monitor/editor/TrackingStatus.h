// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The head-tracking panel's text: where the endpoint listens (or why it does not), how many
    tracker messages arrived, and the last problem, in a warning colour, when there is one.
    The panel's frame and heading are in the background artwork. */
class TrackingStatus : public juce::Component
{
public:
    static const juce::Colour warningColour;

    TrackingStatus();
    ~TrackingStatus() override;

    /** Shows the texts; labels repaint only when their text changes. */
    void show (const juce::String& status, uint64_t messagesReceived, const juce::String& problem);

    const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
    const juce::Label& getMessagesLabel() const noexcept { return messagesLabel; }
    const juce::Label& getProblemLabel() const noexcept { return problemLabel; }

    void resized() override;

private:
    juce::Label statusLabel, messagesLabel, problemLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackingStatus)
};
