// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NumberText.h"

#include <charconv>

namespace corvane
{

juce::String toSixDigitText (double value)
{
    // to_chars behaves as printf's %.6g in the "C" locale, whatever locale the host set.
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6);
    return juce::String (text, (size_t) (result.ptr - text));
}

} // namespace corvane
