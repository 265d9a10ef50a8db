// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OscPattern.h"

#include <cstdint>

namespace corvane
{
namespace
{
    /** Bit j set: the first j characters of the name can be matched so far. */
    using Positions = std::uint64_t;

    // The position must stay below 64; the cast makes the shift 64 bits wide.
    constexpr Positions bit (size_t position) { return Positions (1) << position; }

    /** The positions after one more character, for each position whose next character passes. */
    template<typename Accepts>
    Positions advanceOne (Positions from, std::string_view name, Accepts accepts)
    {
        // Positions whose next character is refused drop out, as does the end of the name. With
        // "abc", positions 0 and 1 and a test for 'b', only position 2 remains.
        Positions next = 0;

        for (size_t j = 0; j < name.size(); ++j)
            if ((from & bit (j)) != 0 && accepts (name[j]))
                next |= bit (j + 1);

        return next;
    }

    /** Whether c is in the set written between '[' and ']', '!' and ranges included. */
    bool inCharacterSet (std::string_view set, char c)
    {
        // '!' negates only as the first character; later on it stands for itself.
        const bool negated = !set.empty() && set[0] == '!';
        bool found = false;

        for (size_t i = negated ? 1 : 0; i < set.size() && !found; ++i)
        {
            // A range needs a character after the '-', so in "a-" the dash is an ordinary member.
            const bool isRange = i + 2 < set.size() && set[i + 1] == '-';

            if (isRange)
            {
                // A reversed range such as "z-a" holds nothing. The extra 2 skips the rest of the
                // range.
                found = set[i] <= c && c <= set[i + 2];
                i += 2;
            }
            else
            {
                found = set[i] == c;
            }
        }

        // An empty set therefore accepts no character, and a lone "!" accepts every one.
        return found != negated;
    }
} // namespace

bool OscPattern::matches (std::string_view pattern, std::string_view name)
{
    // A name of 63 characters has 64 positions, as many as Positions has bits; a longer one would
    // also break the shift below.
    if (name.size() > maxNameLength)
        return false;

    Positions reachable = bit (0);
    // For a name of 3 the shift is 60, which leaves the four bits 0 to 3.
    const Positions all = ~Positions (0) >> (63 - name.size()); // positions 0 .. size

    // Stopping at zero saves work and also protects the '*' case, as __builtin_ctzll is undefined
    // for 0.
    for (size_t i = 0; i < pattern.size() && reachable != 0; ++i)
    {
        const char c = pattern[i];

        if (c == '*')
        {
            // Every position from the first reachable one on.
            reachable = all & ~(bit (__builtin_ctzll (reachable)) - 1);
        }
        else if (c == '?')
        {
            reachable = advanceOne (reachable, name, [] (char)
                                    { return true; });
        }
        else if (c == '[')
        {
            const auto close = pattern.find (']', i + 1);

            if (close == std::string_view::npos)
                return false;

            const auto set = pattern.substr (i + 1, close - i - 1);
            reachable = advanceOne (reachable, name, [set] (char n)
                                    { return inCharacterSet (set, n); });
            i = close;
        }
        else if (c == '{')
        {
            const auto close = pattern.find ('}', i + 1);

            if (close == std::string_view::npos)
                return false;

            const auto choices = pattern.substr (i + 1, close - i - 1);
            // Collected apart from reachable, so that every choice starts from the positions
            // before the brace and none follows on from another.
            Positions next = 0;

            for (size_t start = 0;;)
            {
                const auto comma = choices.find (',', start);
                const auto choice = choices.substr (start, comma == std::string_view::npos ? std::string_view::npos : comma - start);

                // An empty choice, as in "{a,}", fits everywhere and keeps every reachable
                // position.
                for (size_t j = 0; j + choice.size() <= name.size(); ++j)
                    if ((reachable & bit (j)) != 0 && name.compare (j, choice.size(), choice) == 0)
                        next |= bit (j + choice.size());

                if (comma == std::string_view::npos)
                    break;

                // After a trailing comma start equals choices.size(), which substr() still
                // accepts, giving an empty choice.
                start = comma + 1;
            }

            reachable = next;
            i = close;
        }
        else
        {
            reachable = advanceOne (reachable, name, [c] (char n)
                                    { return n == c; });
        }
    }

    // The whole name must be used up: "le" against "left" reaches only position 2, not 4.
    return (reachable & bit (name.size())) != 0;
}

} // namespace corvane
