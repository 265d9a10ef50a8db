// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/DisplayText.h"

#include <cstdint>
#include <vector>

namespace corvane::monitor
{

namespace
{
    // Cleans text in three steps: decode reads bytes into code points, oneLine replaces, merges,
    // trims and cuts them, and append writes them back as UTF-8. Working on code points means a
    // cut cannot split a character. isOneLine runs the same path and compares, so the check and
    // the cleaning cannot disagree.
    constexpr char32_t replacement = 0xfffd;

    /** The code point at text[i], advancing i; replacement for a sequence that is not UTF-8
        (overlong, a surrogate, beyond U+10FFFF or cut short), which then counts one byte. */
    char32_t decode (std::string_view text, std::size_t& i) noexcept
    {
        const auto lead = (unsigned char) text[i++];

        if (lead < 0x80)
            return lead;

        int length = 0;
        // least is the smallest value that needs this many bytes, which exposes overlong forms: e0
        // 80 80 decodes to 0, below 0x800.
        char32_t value = 0, least = 0;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 1, value = lead & 0x1fu, least = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 2, value = lead & 0x0fu, least = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 3, value = lead & 0x07u, least = 0x10000;
        else
            return replacement;

        // i is already past the lead byte and moves on only when the whole sequence is valid.
        // After a failure the following bytes are read afresh: e2 82 41 gives two replacements and
        // then "A".
        if (text.size() - i < (std::size_t) length)
            return replacement;

        for (int k = 0; k < length; ++k)
        {
            const auto next = (unsigned char) text[i + (std::size_t) k];

            if ((next & 0xc0u) != 0x80u)
                return replacement;

            // Six bits per continuation byte: e2 82 ac goes 0x2, 0x82, 0x20ac.
            value = (value << 6) | (next & 0x3fu);
        }

        if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return replacement;

        i += (std::size_t) length;
        return value;
    }

    bool breaksTheLine (char32_t c) noexcept
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f)                                                          // C0, DEL, C1
               || c == 0x2028 || c == 0x2029                                                                 // line and paragraph separators
               || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) // direction marks and overrides
               || c == 0xfeff;
    }

    // Expects a code point that decode can return, as it checks neither surrogates nor the upper
    // limit.
    void append (std::string& out, char32_t c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }
} // namespace

std::string DisplayText::oneLine (std::string_view text, std::size_t maxLength)
{
    std::vector<char32_t> codePoints;
    codePoints.reserve (text.size() < 4096 ? text.size() : 4096);

    for (std::size_t i = 0; i < text.size();)
    {
        auto c = decode (text, i);

        if (breaksTheLine (c))
            c = ' ';

        // Drops leading spaces and all but the first of a run, so "a\r\nb" becomes "a b".
        if (c == ' ' && (codePoints.empty() || codePoints.back() == ' '))
            continue;

        codePoints.push_back (c);

        // Enough to cut: more cannot change what is shown.
        if (codePoints.size() > maxLength && codePoints.back() != ' ')
            break;
    }

    while (!codePoints.empty() && codePoints.back() == ' ')
        codePoints.pop_back();

    // Has to come before the cut, where maxLength - 1 would wrap round.
    if (maxLength == 0)
        return {};

    if (codePoints.size() > maxLength)
    {
        codePoints.resize (maxLength - 1);

        // No space is left before the ellipsis: "hello world" cut to 7 keeps "hello " and ends as
        // "hello…", 6 code points.
        while (!codePoints.empty() && codePoints.back() == ' ')
            codePoints.pop_back();

        codePoints.push_back (0x2026);
    }

    std::string out;
    out.reserve (codePoints.size());

    for (auto c : codePoints)
        append (out, c);

    return out;
}

bool DisplayText::isOneLine (std::string_view text, std::size_t maxLength)
{
    // The empty text needs its own test, because oneLine returns it unchanged.
    return !text.empty() && oneLine (text, maxLength) == text;
}

} // namespace corvane::monitor
