// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The bytes of a datagram as they come off the socket: what the reader takes, what it refuses
// before anything is built from it, and OSC's pattern rules.

#include "remote/OscPacketReader.h"
#include "remote/OscPattern.h"

#include "OscBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace corvane;
using namespace corvane::test::osc;

namespace
{
// Gives a packet of depth bundles, one inside another, around a single message. The innermost
// bundle is made first, so the loop adds only depth - 1 wrappers: nested (1) is one bundle of 44
// bytes, and each further level adds 20, a 16-byte header and a 4-byte element size.
std::string nested (int depth)
{
    // 0x3f000000 is the bit pattern of 0.5f, so the recorder shows this argument as "f0.5".
    auto packet = bundle ({ message ("/adm/obj/1/w", ",f", int32 (0x3f000000)) });
    for (int i = 1; i < depth; ++i)
        packet = bundle ({ packet });
    return packet;
}

/** What the reader hands on, as text: "/a i1 f0.5 | #bundle 1 [ /b ]". */
class Recorder : public OscPacketReader::Visitor
{
public:
    void message (std::string_view address, const OscPacketReader::Arguments& arguments) override
    {
        text += (text.empty() || text.back() == '[' ? "" : " ") + std::string (address);

        for (const auto& argument : arguments)
        {
            // Each argument is asked for its type before its value is taken. The last branch takes
            // whatever is left as a colour, so a new argument type needs its own test above it.
            if (argument.isInt32())
                text += " i" + std::to_string (argument.getInt32());
            else if (argument.isFloat32())
                text += " f" + juce::String (argument.getFloat32()).toStdString();
            else if (argument.isString())
                text += " s" + argument.getString().toStdString();
            else if (argument.isBlob())
                text += " b" + std::to_string (argument.getBlob().getSize());
            else
                text += " r" + std::to_string (argument.getColour().toInt32());
        }
    }

    // Writes "#tag:size", where the size counts the bundle's own 16-byte header: an empty bundle
    // with tag 1 gives "#1:16". Returning false makes the reader pass over the contents.
    bool bundle (juce::uint64 timeTag, std::string_view bytes) override
    {
        text += (text.empty() ? "" : " ") + std::string ("#") + std::to_string (timeTag) + ":" + std::to_string (bytes.size());
        return timeTag != 0xffffffffffffffffull; // the tag that stands for "later" here
    }

    std::string text;
};

// Nothing comes back for a refused packet, which keeps a refusal apart from a packet that was
// taken but recorded no text. What the recorder got before a refusal is lost here.
std::optional<std::string> read (const std::string& bytes)
{
    Recorder recorder;
    if (!OscPacketReader::read (bytes.data(), bytes.size(), recorder))
        return std::nullopt;
    return recorder.text;
}

struct Refused
{
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string bytes;
};

// The sizes are chosen to miss by different routes: a blob that claims 1000 bytes with 4 behind
// it, one of 0xfffffffc, which is a multiple of four but -4 as a signed number, an element that
// claims 64 bytes where 8 follow, and nesting one level past the sixteen that are accepted.
const Refused refused[] = {
    { "Empty", "" },
    { "NotAMultipleOfFour", "/a\0\0,\0\0\0\0" },
    { "NoTerminator", "/abc" },
    { "AddressWithoutSlash", message ("adm", ",") },
    { "ContinuationByteInTheAddress", std::string ("/\xaf\0\0", 4) },
    { "ContinuationByteAfterAName", message ("/adm/obj/1/az\xaf", ",f", int32 (0)) },
    { "ControlCharacterInTheAddress", message ("/adm\t/obj", ",") },
    { "SpaceInTheAddress", message ("/adm obj", ",") },
    { "HashInTheAddress", message ("/adm#", ",") },
    { "NoTypeTags", padded ("/adm/obj/1/w") },
    { "TypeTagsWithoutComma", message ("/adm/obj/1/w", "f", int32 (0)) },
    { "UnsupportedType", message ("/adm/obj/1/w", ",d", int32 (0) + int32 (0)) },
    { "NonAsciiType", message ("/adm/obj/1/w", ",\xe9", int32 (0)) },
    { "ArgumentMissing", message ("/adm/obj/1/w", ",f") },
    { "BytesLeftOver", message ("/adm/obj/1/w", ",f", int32 (0) + int32 (0)) },
    { "PaddingNotZero", std::string ("/a\0x,\0\0\0", 8) },
    { "TextArgumentNotUtf8", message ("/corvane/1/format", ",s", padded ("\xff\xfe")) },
    { "BlobLongerThanThePacket", message ("/a", ",b", int32 (1000) + int32 (0)) },
    { "BlobHugeSize", message ("/a", ",b", int32 (0xfffffffc)) },
    { "BundleHeaderOnly", padded ("#bundle") },
    { "BundleMisspelt", padded ("#bundlf") + int32 (0) + int32 (1) },
    { "ElementOfSizeZero", padded ("#bundle") + int32 (0) + int32 (1) + int32 (0) },
    { "ElementNotAligned", padded ("#bundle") + int32 (0) + int32 (1) + int32 (3) + std::string ("/a\0\0", 4) },
    { "ElementLargerThanTheBundle", padded ("#bundle") + int32 (0) + int32 (1) + int32 (64) + message ("/a") },
    { "ElementNeitherMessageNorBundle", bundle ({ std::string ("xyz\0,\0\0\0", 8) }) },
    { "NestedSeventeenDeep", nested (17) },
};

class RefusedDatagrams : public ::testing::TestWithParam<Refused>
{
};

// Both ways in must agree: the read that feeds a visitor, and the check that takes no visitor.
TEST_P (RefusedDatagrams, AreRefusedWhole)
{
    EXPECT_FALSE (read (GetParam().bytes).has_value());
    EXPECT_FALSE (OscPacketReader::isWellFormed (GetParam().bytes.data(), GetParam().bytes.size()));
}

INSTANTIATE_TEST_SUITE_P (Osc, RefusedDatagrams, ::testing::ValuesIn (refused), [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (OscPacketReader, HandsOnMessagesWithEveryArgumentType)
{
    // The cast of -5 wraps to 0xfffffffb, the two's complement bytes a sender writes. The blob
    // says 3 bytes and carries a fourth as padding, which must not be counted, and 0x11223344 is
    // 287454020 in decimal.
    EXPECT_EQ (read (message ("/corvane/1/format", ",ifsbr", int32 ((uint32_t) -5) + int32 (0x3f000000) + padded ("ambiX") + int32 (3) + std::string ("abc\0", 4) + int32 (0x11223344))),
               "/corvane/1/format i-5 f0.5 sambiX b3 r287454020");
    EXPECT_EQ (read (message ("/adm/obj/*/aed")), "/adm/obj/*/aed");
}

TEST (OscPacketReader, HandsOnBundlesUpToSixteenDeepAndSkipsThoseTheVisitorHolds)
{
    // The outer size adds up as 16 for the header, 4 + 12 for "/a" and 4 + 28 for the inner
    // bundle, which makes 64.
    EXPECT_EQ (read (bundle ({ message ("/a", ",i", int32 (1)), bundle ({ message ("/b") }, 7) })), "#1:64 /a i1 #7:28 /b");
    EXPECT_EQ (read (bundle ({})), "#1:16");

    // A bundle held for later is handed on whole, and not read now; the rest of its datagram is.
    EXPECT_EQ (read (bundle ({ bundle ({ message ("/later") }, 0xffffffffffffffffull), message ("/now") })), "#1:68 #18446744073709551615:32 /now");

    const auto deepest = read (nested (16));
    ASSERT_TRUE (deepest.has_value());
    // The recorder writes one '#' for each bundle, so the count is the depth that was reached.
    EXPECT_EQ (std::count (deepest->begin(), deepest->end(), '#'), 16);
    EXPECT_NE (deepest->find ("/adm/obj/1/w f0.5"), std::string::npos);
}

TEST (OscPacketReader, AMalformedEndRefusesWhatCameBeforeIt)
{
    // Uses a recorder directly, since the helper above would drop its text on a refusal.
    Recorder recorder;
    // A bundle carries no total length, so bytes appended to it become its next element: here one
    // of 8 bytes whose address holds a stray continuation byte.
    const auto bytes = bundle ({ message ("/a", ",i", int32 (1)) }) + int32 (8) + std::string ("/\xaf\0\0,\0\0\0", 8);
    EXPECT_FALSE (OscPacketReader::read (bytes.data(), bytes.size(), recorder));
    // No text although "/a" is sound and comes first: the whole packet is checked before the
    // visitor hears of any part.
    EXPECT_EQ (recorder.text, "");
}

//==============================================================================
struct PatternCase
{
    const char* pattern;
    const char* name;
    bool matches;
};

// "*1*2*" takes "3132" because a 2 follows the 1, but not "321", where the 2 comes too early. A
// '-' last in brackets stands for itself, and an unclosed bracket or brace matches nothing.
const PatternCase patternCases[] = {
    { "azim", "azim", true },
    { "azim", "azi", false },
    { "?", "7", true },
    { "?", "12", false },
    { "*", "", true },
    { "*", "128", true },
    { "1*", "1", true },
    { "1*", "21", false },
    { "*2", "12", true },
    { "*1*2*", "3132", true },
    { "*1*2*", "321", false },
    { "[1-4]", "3", true },
    { "[1-4]", "5", false },
    { "[!2]", "1", true },
    { "[!2]", "2", false },
    { "[a-]", "-", true },
    { "[abc", "a", false },
    { "{1,3}", "3", true },
    { "{1,3}", "2", false },
    { "{azim,elev}", "elev", true },
    { "{,}", "", true },
    { "1{,0}", "10", true },
    { "{1,3", "1", false },
    { "a?{b,cd}*[0-9]", "axcdzz5", true },
    { "a?{b,cd}*[0-9]", "axcdzz", false },
};

class OscPatterns : public ::testing::TestWithParam<PatternCase>
{
};

TEST_P (OscPatterns, MatchAsOscDefines)
{
    const auto& c = GetParam();
    EXPECT_EQ (OscPattern::matches (c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// Patterns hold characters that a test name may not, so cases go by their position from 0. A row
// put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P (Osc, OscPatterns, ::testing::ValuesIn (patternCases), [] (const auto& info)
                          { return "Case" + std::to_string (info.index); });

TEST (OscPattern, NamesBeyondTheLimitNeverMatch)
{
    const std::string longest (OscPattern::maxNameLength, 'a');
    EXPECT_TRUE (OscPattern::matches ("*", longest));
    EXPECT_TRUE (OscPattern::matches (longest, longest));
    // One character too many fails even against "*", which would otherwise take any text.
    EXPECT_FALSE (OscPattern::matches ("*", longest + "a"));
}
} // namespace
