// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace corvane
{

juce::String toSixDigitText (double value)
{
    // to_chars behaves as printf's %.6g in the "C" locale, whatever locale the host set.
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6);
    return juce::String (text, (size_t) (result.ptr - text));
}

double readLeadingNumber (const juce::String& text)
{
    return findLeadingNumber (text).value_or (0.0);
}

std::optional<double> findLeadingNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    size_t start = 0;

    while (start < utf8.size() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) utf8[start]))
        ++start;

    bool negative = false;

    if (start < utf8.size() && (utf8[start] == '+' || utf8[start] == '-'))
        negative = utf8[start++] == '-';

    // from_chars takes no sign and no white space, and unlike strtod ignores the locale.
    const auto* first = utf8.data() + start;
    const auto* last = utf8.data() + utf8.size();

    if (first == last || ! (std::isdigit ((unsigned char) *first) || *first == '.'))
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars (first, last, value, std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: a negative exponent, or nothing but zeros
        // before the point, make it too small.
        const std::string number (first, result.ptr);
        const auto exponent = number.find_first_of ("eE");
        const auto integerDigits = number.substr (0, std::min (number.find ('.'), exponent));
        const bool tiny = (exponent != std::string::npos && number[exponent + 1] == '-')
                          || integerDigits.find_first_not_of ('0') == std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (result.ec != std::errc())
    {
        return std::nullopt;
    }

    return negative ? -value : value;
}

} // namespace corvane
