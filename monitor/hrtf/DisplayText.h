// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::monitor
{

/** Text from a file made fit for one line of the editor. */
class DisplayText
{
public:
    /** text as valid UTF-8 (each broken sequence one U+FFFD), control, line-breaking and
        direction-overriding characters as spaces, runs of spaces as one, trimmed, and cut to
        maxLength code points (the last of them then an ellipsis). */
    static std::string oneLine (std::string_view text, std::size_t maxLength);

    /** Whether text is a non-empty line that oneLine would leave as it is. */
    static bool isOneLine (std::string_view text, std::size_t maxLength);
};

} // namespace corvane::monitor
