// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RemoteControlPanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The scene window's small panel for remote control: on or off, the UDP port, the address to
    listen on, the feedback destination, and what the endpoint is doing (where it listens, or
    why it does not, and how many messages it received and ignored). A value it cannot use,
    typed or found in the settings file, is named there with what is used instead.

    Each change takes effect at once: it is written to the user's settings file and the
    endpoint reopens with it. The status is read again four times a second.
*/
class RemoteControlPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int panelWidth = 340;
    static constexpr int panelHeight = 242;

    RemoteControlPanel();
    ~RemoteControlPanel() override;

    /** Shows the settings as they are now, and the panel. */
    void open();

    /** Reads the endpoint's status into the panel, as its timer does. */
    void refreshStatus();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { refreshStatus(); }

    void loadSettings();
    void applyEnabled();
    void applyPort();
    void applyBindAddress();
    void applyFeedback();

    RemoteControlPanelLookAndFeel lookAndFeel;

    juce::Label title;
    juce::ToggleButton enabled;
    juce::Label portLabel, bindLabel, feedbackLabel;
    juce::TextEditor port;
    juce::ComboBox bindAddress;
    juce::TextEditor feedback;
    juce::Label status, counts, hint;
    juce::TextButton closeButton;

    juce::String customBindAddress;
    juce::String typedProblem; // the last value typed that could not be used

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteControlPanel)
};
