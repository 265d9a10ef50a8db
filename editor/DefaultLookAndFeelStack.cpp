// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DefaultLookAndFeelStack.h"

namespace
{
/** The look-and-feels pushed and not yet removed, oldest first. */
juce::Array<juce::LookAndFeel*>& live()
{
    static juce::Array<juce::LookAndFeel*> lookAndFeels;
    return lookAndFeels;
}
} // namespace

void DefaultLookAndFeelStack::push (juce::LookAndFeel& lookAndFeel)
{
    live().add (&lookAndFeel);
    makeDefault (&lookAndFeel);
}

void DefaultLookAndFeelStack::pushUnder (juce::LookAndFeel& lookAndFeel)
{
    live().insert (0, &lookAndFeel);

    if (live().size() == 1)
        makeDefault (&lookAndFeel);
}

void DefaultLookAndFeelStack::remove (juce::LookAndFeel& lookAndFeel)
{
    live().removeFirstMatchingValue (&lookAndFeel);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        makeDefault (live().isEmpty() ? nullptr : live().getLast());
}

void DefaultLookAndFeelStack::makeDefault (juce::LookAndFeel* lookAndFeel)
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    // Typefaces resolved under the previous default must not outlive it.
    juce::Typeface::clearTypefaceCache();
}
