// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteControlPanel.h"

#include "remote/RemoteControl.h"

namespace
{
const juce::Colour background (0xff202428);
const juce::Colour border (0xff0b72f2);
const juce::Colour text (0xfffcfcfc);
const juce::Colour dimText (0xffa8b0b8);
const juce::Colour good (0xff5ad17a);
const juce::Colour bad (0xffff8a65);

const char* const hintText = "Object n is the n-th source here; point at a source to see its number.";

enum BindChoice
{
    thisComputerOnly = 1,
    allInterfaces,
    custom
};

void styleLabel (juce::Label& label, const juce::String& name, const juce::String& content, juce::Colour colour, float height = RemoteControlPanelLookAndFeel::textHeight)
{
    label.setName (name);
    label.setText (content, juce::dontSendNotification);
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft);
}

void styleEditor (juce::TextEditor& editor, const juce::String& name)
{
    editor.setName (name);
    editor.setFont (juce::Font (RemoteControlPanelLookAndFeel::textHeight));
    editor.setSelectAllWhenFocused (true);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff101316));
    editor.setColour (juce::TextEditor::textColourId, text);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3a4450));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, border);
}
} // namespace

RemoteControlPanel::RemoteControlPanel()
{
    setName ("remoteControlPanel");
    setLookAndFeel (&lookAndFeel);

    styleLabel (title, "title", juce::String::fromUTF8 ("Remote control (OSC)"), text, 16.0f);
    title.setFont (juce::Font (16.0f, juce::Font::bold));
    addAndMakeVisible (title);

    enabled.setName ("remoteEnabled");
    enabled.setButtonText ("Listen for OSC messages");
    enabled.setColour (juce::ToggleButton::textColourId, text);
    enabled.setColour (juce::ToggleButton::tickColourId, text);
    enabled.onClick = [this]
    { applyEnabled(); };
    addAndMakeVisible (enabled);

    styleLabel (portLabel, "portLabel", "UDP port", text);
    styleLabel (bindLabel, "bindLabel", "Listen on", text);
    styleLabel (feedbackLabel, "feedbackLabel", "Feedback to", text);
    addAndMakeVisible (portLabel);
    addAndMakeVisible (bindLabel);
    addAndMakeVisible (feedbackLabel);

    styleEditor (port, "remotePort");
    port.setInputRestrictions (5, "0123456789");
    port.onReturnKey = [this]
    { applyPort(); };
    port.onFocusLost = [this]
    { applyPort(); };
    addAndMakeVisible (port);

    bindAddress.setName ("remoteBindAddress");
    bindAddress.onChange = [this]
    { applyBindAddress(); };
    addAndMakeVisible (bindAddress);

    styleEditor (feedback, "remoteFeedback");
    feedback.setTextToShowWhenEmpty ("none (host:port)", dimText);
    feedback.onReturnKey = [this]
    { applyFeedback(); };
    feedback.onFocusLost = [this]
    { applyFeedback(); };
    addAndMakeVisible (feedback);

    styleLabel (status, "remoteStatus", {}, text);
    styleLabel (counts, "remoteCounts", {}, dimText, 13.0f);
    styleLabel (hint, "hint", hintText, dimText, 12.0f);
    hint.setMinimumHorizontalScale (0.8f);
    hint.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (status);
    addAndMakeVisible (counts);
    addAndMakeVisible (hint);

    closeButton.setName ("closeButton");
    closeButton.setButtonText ("Close");
    closeButton.onClick = [this]
    {
        stopTimer();
        setVisible (false);
    };
    addAndMakeVisible (closeButton);

    setSize (panelWidth, panelHeight);
    setVisible (false);
}

RemoteControlPanel::~RemoteControlPanel()
{
    setLookAndFeel (nullptr);
}

void RemoteControlPanel::open()
{
    loadSettings();
    refreshStatus();
    setVisible (true);
    toFront (false);
    startTimer (250);
}

void RemoteControlPanel::loadSettings()
{
    const auto settings = corvane::RemoteControl::getSettings();

    enabled.setToggleState (settings.enabled, juce::dontSendNotification);
    port.setText (juce::String (settings.port), false);
    feedback.setText (settings.feedback, false);

    // A hand-written address other than the two choices stays available as a third.
    customBindAddress = settings.bindAddress != corvane::RemoteSettings::loopback && settings.bindAddress != corvane::RemoteSettings::allInterfaces
                            ? settings.bindAddress
                            : juce::String();

    bindAddress.clear (juce::dontSendNotification);
    bindAddress.addItem ("This computer only (127.0.0.1)", thisComputerOnly);
    bindAddress.addItem ("All network interfaces (0.0.0.0)", allInterfaces);

    if (customBindAddress.isNotEmpty())
        bindAddress.addItem (customBindAddress, custom);

    const int choice = settings.bindAddress == corvane::RemoteSettings::loopback        ? thisComputerOnly
                       : settings.bindAddress == corvane::RemoteSettings::allInterfaces ? allInterfaces
                                                                                        : custom;
    bindAddress.setSelectedId (choice, juce::dontSendNotification);
}

void RemoteControlPanel::refreshStatus()
{
    const auto now = corvane::RemoteControl::getStatus();
    status.setText (now.text, juce::dontSendNotification);
    status.setColour (juce::Label::textColourId, now.listening ? good : (corvane::RemoteControl::getSettings().enabled ? bad : dimText));
    counts.setText ("messages received: " + juce::String (now.received) + ", ignored: " + juce::String (now.ignored), juce::dontSendNotification);

    // In the hint's place: what could not be used, else the hint.
    auto problems = now.problems;
    if (typedProblem.isNotEmpty())
        problems.insert (0, typedProblem);

    const auto problemText = problems.joinIntoString ("; ");
    hint.setText (problemText.isNotEmpty() ? problemText : juce::String (hintText), juce::dontSendNotification);
    hint.setColour (juce::Label::textColourId, problemText.isNotEmpty() ? bad : dimText);
    hint.setTooltip (problemText);
}

void RemoteControlPanel::applyEnabled()
{
    auto settings = corvane::RemoteControl::getSettings();
    settings.enabled = enabled.getToggleState();
    corvane::RemoteControl::applySettings (settings);
    refreshStatus();
}

void RemoteControlPanel::applyPort()
{
    auto settings = corvane::RemoteControl::getSettings();
    const int value = port.getText().getIntValue();

    if (value < 1 || value > 65535)
    {
        typedProblem = "port \"" + port.getText() + "\" is not a port number (1 to 65535): keeping " + juce::String (settings.port);
        port.setText (juce::String (settings.port), false);
        refreshStatus();
        return;
    }

    typedProblem.clear();

    if (value == settings.port)
        return;

    settings.port = value;
    corvane::RemoteControl::applySettings (settings);
    refreshStatus();
}

void RemoteControlPanel::applyBindAddress()
{
    auto settings = corvane::RemoteControl::getSettings();

    switch (bindAddress.getSelectedId())
    {
        case thisComputerOnly:
            settings.bindAddress = corvane::RemoteSettings::loopback;
            break;
        case allInterfaces:
            settings.bindAddress = corvane::RemoteSettings::allInterfaces;
            break;
        case custom:
            settings.bindAddress = customBindAddress;
            break;
        default:
            return;
    }

    corvane::RemoteControl::applySettings (settings);
    refreshStatus();
}

void RemoteControlPanel::applyFeedback()
{
    auto settings = corvane::RemoteControl::getSettings();
    auto candidate = settings;
    candidate.feedback = feedback.getText().trim();

    juce::String host;
    int destinationPort = 0;

    // Empty means no feedback; anything else must read as host:port.
    if (candidate.feedback.isNotEmpty() && !candidate.getFeedbackDestination (host, destinationPort))
    {
        typedProblem = "feedback \"" + candidate.feedback + "\" is not host:port: keeping " + (settings.feedback.isEmpty() ? juce::String ("none") : settings.feedback);
        feedback.setText (settings.feedback, false);
        refreshStatus();
        return;
    }

    typedProblem.clear();

    if (candidate.feedback == settings.feedback)
        return;

    corvane::RemoteControl::applySettings (candidate);
    refreshStatus();
}

void RemoteControlPanel::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (background);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (border);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

void RemoteControlPanel::resized()
{
    auto area = getLocalBounds().reduced (12, 8);

    auto top = area.removeFromTop (24);
    closeButton.setBounds (top.removeFromRight (64).reduced (0, 1));
    title.setBounds (top);

    area.removeFromTop (4);
    enabled.setBounds (area.removeFromTop (24));
    area.removeFromTop (4);

    const auto row = [&area] (juce::Label& label, juce::Component& field)
    {
        auto line = area.removeFromTop (24);
        label.setBounds (line.removeFromLeft (90));
        field.setBounds (line);
        area.removeFromTop (4);
    };

    row (portLabel, port);
    row (bindLabel, bindAddress);
    row (feedbackLabel, feedback);

    status.setBounds (area.removeFromTop (20));
    counts.setBounds (area.removeFromTop (18));
    hint.setBounds (area.removeFromTop (34)); // two lines, for a problem
}
