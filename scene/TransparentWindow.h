// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "editor/AltLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The one floating scene window of the host process, shared by every instance.

    It stays above other windows, has an almost transparent background and the framework's own
    title bar, and keeps the remembered bounds and visibility current, so that saved projects
    and later windows of the process reopen it where the user left it.

    It is on the desktop only while shown: a window on the desktop keeps a framework timer
    running at the display's refresh rate, shown or hidden, and the scene is hidden in most
    sessions.

    It has the editors' look and their Roboto (title bar, tooltip, menu and the panels'
    text) whether or not an editor has been opened in the process: it brings its own copy of
    that look, which is also the process's default while no editor's is.
*/
class TransparentWindow : public juce::DocumentWindow
{
public:
    TransparentWindow();
    ~TransparentWindow() override;

    void setVisible (bool shouldBeVisible) override;
    void resized() override;
    void moved() override;
    void closeButtonPressed() override;

private:
    static void rememberBounds();

    AltLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentWindow)
};
