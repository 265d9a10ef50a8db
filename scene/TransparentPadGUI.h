// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PadMulti;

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

    /** One refresh, as the timer runs it. */
    void timerCallback() override;

private:
    std::unique_ptr<PadMulti> padMulti;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentPadGUI)
};
