// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The invisible button that covers a whole panel beneath its real controls: a click that
    reaches it is a click beside the controls, and hides the panel. It needs the transparent
    look-and-feel, which draws no button background, to stay unseen.
*/
inline std::unique_ptr<juce::TextButton> makePanelCloseButton (juce::Button::Listener& listener)
{
    auto button = std::make_unique<juce::TextButton> ("closeButton");
    button->setButtonText ({});
    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                               | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
    button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00ffffff));
    button->addListener (&listener);
    return button;
}
