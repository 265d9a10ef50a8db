// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The process-wide default look-and-feel while editors are open: the newest live editor's.
    When that editor goes, the newest remaining one takes over, so the default never refers to
    a deleted object and open editors keep their look; when the last one goes, the one pushed
    under them (the scene window's, while it exists) or else the framework's own default serves
    again.

    The framework resolves the typeface of a font by name and style through the default
    look-and-feel of the moment and caches the answer for the whole process. Without care, text
    painted before an editor opened (the scene window's title bar, shown by a restored state)
    fixes the system font for every editor opened later. Each change of default therefore
    empties that cache, so that text resolves its typeface again under the new default.
*/
class DefaultLookAndFeelStack
{
public:
    /** Makes a look-and-feel the default; call before creating the components that use it,
        so that the fonts they make resolve under it. */
    static void push (juce::LookAndFeel& lookAndFeel);

    /** Adds a look-and-feel under all live ones: the default only while none of them is live,
        so that text outside any editor (the scene window's) resolves its typeface as the
        editors' does whether or not an editor is open. */
    static void pushUnder (juce::LookAndFeel& lookAndFeel);

    /** Forgets a look-and-feel that is about to be deleted; if it was the default, the newest
        remaining one (or the framework's) becomes the default. */
    static void remove (juce::LookAndFeel& lookAndFeel);

private:
    DefaultLookAndFeelStack() = delete;

    static void makeDefault (juce::LookAndFeel* lookAndFeel);
};
