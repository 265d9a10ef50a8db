// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Reads the XML of a saved state: the root element's direct children, each with its tag and
    all the text inside it, joined.

    Saved projects are the user's work and may come back damaged, so this reader makes one
    linear pass over the text with an explicit stack: no recursion, no entity expansion beyond
    the five predefined entities and character references, and no input that can make it loop
    or read past the text. Anything that is not a well-formed element tree is refused whole.
*/
class StateXmlReader
{
public:
    struct Child
    {
        juce::String tag;
        juce::String text;
    };

    /** The most deeply elements may nest; our own documents nest two deep. */
    static constexpr int maxDepth = 256;

    /** Reads a document; false (and no children) when it is not well formed. */
    static bool read (const juce::String& document, std::vector<Child>& children);

private:
    static bool readChildren (const juce::String& document, std::vector<Child>& children);
};
