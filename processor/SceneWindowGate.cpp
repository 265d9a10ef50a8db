// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// On its own: the framework's X declarations come with the X headers, whose macros must not
// reach the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "SceneWindowState.h"

bool canMakeSceneWindow()
{
#if JUCE_LINUX || JUCE_BSD
    // The framework reads the window manager's atoms once, when it opens the display. Without a
    // window manager they are missing, and a top-level window would send requests naming them,
    // which the X server answers with an error that kills a host without its own error handler.
    if (auto* windowSystem = juce::XWindowSystem::getInstance())
        if (windowSystem->getDisplay() != nullptr)
            return windowSystem->getAtoms().protocols != None;
#endif

    return true;
}
