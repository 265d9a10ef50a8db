// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteControlPanelLookAndFeel.h"

juce::Font RemoteControlPanelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (textHeight);
}

juce::Font RemoteControlPanelLookAndFeel::getPopupMenuFont()
{
    return juce::Font (textHeight);
}
