// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** Our own reading of a settings file's XML, before the framework's reader may see it.

    The framework's reader is lenient: it recurses once per level of nesting, and on malformed
    input it carries on from wherever it stopped, so that its idea of the nesting can differ
    from any simple count of tags. This check therefore takes only well-formed XML of the plain
    form a properties file has (elements, attributes in quotes, text, comments, processing
    instructions, CDATA and the predefined and numeric character references), with elements
    nested at most maxDepth deep, and nothing after the outer element but space, comments and
    processing instructions. On what it takes, the framework's reader sees the same elements.
    It never recurses, and its work is linear in the size of the text.
*/
struct SettingsXmlCheck
{
    /** A properties file needs 2 (PROPERTIES, and VALUE inside it). */
    static constexpr int maxDepth = 8;

    /** Empty when the UTF-8 text may be parsed; otherwise what is wrong with it, such as
        "is not well-formed XML (line 3: <PROPERTIES> is not closed)".
    */
    static juce::String findProblem (const char* text, size_t size);
};

} // namespace corvane
