// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/TrackingStatus.h"

const juce::Colour TrackingStatus::warningColour (0xffffa14a);

namespace
{
void setUp (juce::Label& label, float fontHeight, juce::Colour colour)
{
    label.setFont (juce::Font (fontHeight));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::topLeft);
    label.setBorderSize ({});
    // Long text wraps onto the next line rather than being squeezed.
    label.setMinimumHorizontalScale (1.0f);
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

TrackingStatus::TrackingStatus()
{
    setUp (statusLabel, 13.0f, juce::Colour (0xffe4e8ec));
    setUp (messagesLabel, 12.0f, juce::Colour (0xff9aa3ac));
    setUp (problemLabel, 12.0f, warningColour);

    statusLabel.setName ("trackingStatus");
    messagesLabel.setName ("trackingMessages");
    problemLabel.setName ("trackingProblem");

    addAndMakeVisible (statusLabel);
    addAndMakeVisible (messagesLabel);
    addAndMakeVisible (problemLabel);
    setInterceptsMouseClicks (false, false);
}

TrackingStatus::~TrackingStatus() = default;

void TrackingStatus::show (const juce::String& status, uint64_t messagesReceived, const juce::String& problem)
{
    statusLabel.setText (status, juce::dontSendNotification);
    messagesLabel.setText ("Messages received: " + juce::String (messagesReceived), juce::dontSendNotification);
    problemLabel.setText (problem, juce::dontSendNotification);
}

void TrackingStatus::resized()
{
    auto area = getLocalBounds();
    statusLabel.setBounds (area.removeFromTop (34));
    area.removeFromTop (2);
    messagesLabel.setBounds (area.removeFromTop (16));
    area.removeFromTop (4);
    problemLabel.setBounds (area);
}
