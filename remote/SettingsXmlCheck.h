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
    from any simple count of tags; a processing instruction inside an element, followed by
    text, even makes it loop for ever. This check therefore takes only well-formed XML of the
    plain form a properties file has (elements, attributes in quotes, text, comments, CDATA and
    the predefined and numeric character references), with elements nested at most maxDepth
    deep, and space, comments and processing instructions only before and after the outer
    element. On what it takes, the framework's reader sees the same elements.
    It never recurses, and its work is linear in the size of the text.
*/
struct SettingsXmlCheck
{
    /** A properties file needs 2 (PROPERTIES, and VALUE inside it). */
    static constexpr int maxDepth = 8;

    /** Whether the bytes are UTF-8 in its shortest form, as the standard has it. The framework
        takes an over-long form too, such as C0 BC for '<': a byte check would not see that '<'.
    */
    static bool isUtf8 (const char* text, size_t size);

    /** Empty when the text, which isUtf8 accepts, may be parsed; otherwise what is wrong with
        it, such as "is not well-formed XML (line 3: <PROPERTIES> is not closed)".
    */
    static juce::String findProblem (const char* text, size_t size);
};

} // namespace corvane
