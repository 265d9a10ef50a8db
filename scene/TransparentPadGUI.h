// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PadMulti;
class RemoteControlPanel;

/** The scene window's content: the multi-source pad, two border lines, and the 40 ms refresh
    that reloads the instances that changed and has the pad repaint what they changed.
*/
class TransparentPadGUI : public juce::Component, private juce::Timer
{
public:
    TransparentPadGUI();
    ~TransparentPadGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    PadMulti& getPad() noexcept { return *padMulti; }
    RemoteControlPanel& getRemoteControlPanel() noexcept { return *remoteControlPanel; }

    /** Opens the remote-control panel over the pad, as the pad's menu does. */
    void showRemoteControlPanel();

    /** One refresh, as the timer runs it. */
    void timerCallback() override;

private:
    void keepTooltipsOnlyWhileShown();

    std::unique_ptr<PadMulti> padMulti;
    std::unique_ptr<RemoteControlPanel> remoteControlPanel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow; // inside the window, which stays on top; only while shown
    juce::String sceneProblems;                         // what is wrong with the scene of the computer, if anything

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentPadGUI)
};
