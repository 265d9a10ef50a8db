// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace corvane
{

/** Writes a value in general notation with at most six significant digits and no trailing
    zeros (0.9f as "0.9", 1 as "1", 1e-05 in exponent form), independent of the C locale.

    This is the form in which hosts display parameter values and in which saved state keeps
    numbers, so it must never change.
*/
juce::String toSixDigitText (double value);

/** The number at the start of a text, after any white space: an optional sign, digits with an
    optional point and an optional exponent. Text without such a number reads as 0; a number
    too large for a double reads as infinity. Independent of the C locale, and safe for any
    text a damaged or hand-edited project may hold.
*/
double readLeadingNumber (const juce::String& text);

/** The same number, or nothing when the text does not start with one. */
std::optional<double> findLeadingNumber (const juce::String& text);

} // namespace corvane
