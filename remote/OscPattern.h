// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string_view>

namespace corvane
{

/** OSC 1.0 address-pattern matching of one part of an address (no '/'): `?` one character,
    `*` any run, `[abc]`, `[a-z]` and `[!...]` one character of (or not of) a set, `{one,two}`
    one of several texts.

    It follows every way the pattern can fit at once rather than trying them one by one, so a
    match costs at most the pattern's length times the name's, whatever the pattern holds, and
    allocates nothing. Names longer than maxNameLength never match; a malformed pattern (an
    unclosed bracket or brace) matches nothing.
*/
struct OscPattern
{
    static constexpr size_t maxNameLength = 63;

    static bool matches (std::string_view pattern, std::string_view name);
};

} // namespace corvane
