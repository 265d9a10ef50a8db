// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The remote-control panel's look: the framework's current one, with the "Listen on" list and
    its menu in the panel's text size. The framework sizes a list's text by the list's height
    (16 for the panel's rows), which stood out beside the panel's 14-point labels and fields.
*/
class RemoteControlPanelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float textHeight = 14.0f;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
};
