// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Text from files as one line of the editor: broken UTF-8, control and direction characters,
// and the cut at a number of code points.

#include "monitor/hrtf/DisplayText.h"

#include <gtest/gtest.h>

namespace corvane::monitor::test
{
namespace
{
    // Cleaning comes before the cut: "abcd      efgh" collapses to nine code points, the limit of
    // 6 leaves room for five beside the ellipsis, and the space that would end them is dropped,
    // giving "abcd" and the ellipsis. Malformed UTF-8 yields one U+FFFD per byte, so the three
    // bytes of an encoded surrogate become three marks.
    TEST (DisplayText, MakesOneCleanLine)
    {
        const struct
        {
            const char* text;
            // Counted in code points, with the ellipsis included: eleven letters at 10 keep nine.
            size_t maxLength;
            const char* line;
        } cases[] = {
            { "MIT KEMAR", 80, "MIT KEMAR" },
            { "  two\t\tlines\r\nhere  ", 80, "two lines here" },
            { "bad \xff byte", 80, "bad \xef\xbf\xbd byte" },
            { "overlong \xc0\xaf slash", 80, "overlong \xef\xbf\xbd\xef\xbf\xbd slash" },
            { "surrogate \xed\xa0\x80!", 80, "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!" },
            { "cut short \xe2\x82", 80, "cut short \xef\xbf\xbd\xef\xbf\xbd" },
            { "beyond \xf4\x90\x80\x80", 80, "beyond \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
            { "right\xe2\x80\xaeto left", 80, "right to left" },
            { "C1\xc2\x85next", 80, "C1 next" },
            { "caf\xc3\xa9 \xf0\x9f\x8e\xa7", 80, "caf\xc3\xa9 \xf0\x9f\x8e\xa7" },
            { "abcdefghij", 10, "abcdefghij" },
            { "abcdefghijk", 10, "abcdefghi\xe2\x80\xa6" },
            { "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3, "\xc3\xa9\xc3\xa9\xe2\x80\xa6" },
            { "abcd      efgh", 6, "abcd\xe2\x80\xa6" },
            { "\x01\x02 \t", 80, "" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (DisplayText::oneLine (c.text, c.maxLength), c.line) << '"' << c.text << '"';
    }

    // The check accepts text only as it stands; a trailing space that oneLine would trim is
    // refused here.
    TEST (DisplayText, KnowsAOneLineText)
    {
        EXPECT_TRUE (DisplayText::isOneLine ("This file is empty.", 80));
        // Five bytes but four code points, so it just fits.
        EXPECT_TRUE (DisplayText::isOneLine ("caf\xc3\xa9", 4));
        // Empty text is no line, although oneLine returns it for input of nothing but controls and
        // blanks.
        EXPECT_FALSE (DisplayText::isOneLine ("", 80));
        EXPECT_FALSE (DisplayText::isOneLine ("two\nlines", 80));
        EXPECT_FALSE (DisplayText::isOneLine ("trailing ", 80));
        EXPECT_FALSE (DisplayText::isOneLine ("caf\xc3\xa9!", 4));
        EXPECT_FALSE (DisplayText::isOneLine ("bad \xff", 80));
    }

} // namespace
} // namespace corvane::monitor::test
