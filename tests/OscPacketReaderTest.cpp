// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The bytes of a datagram as they come off the socket: what the reader takes, what it refuses
// before anything is built from it, and OSC's pattern rules.

#include "remote/OscPacketReader.h"
#include "remote/OscPattern.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;

namespace
{
/** Text, its terminator and zeros to a multiple of four bytes. */
std::string padded (const std::string& text)
{
    auto bytes = text;
    bytes.push_back ('\0');
    while (bytes.size() % 4 != 0)
        bytes.push_back ('\0');
    return bytes;
}

std::string int32 (uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back ((char) (value >> shift));
    return bytes;
}

std::string message (const std::string& address, const std::string& types = ",", const std::string& arguments = {})
{
    return padded (address) + padded (types) + arguments;
}

std::string bundle (const std::vector<std::string>& elements, uint64_t timeTag = 1)
{
    auto bytes = padded ("#bundle") + int32 ((uint32_t) (timeTag >> 32)) + int32 ((uint32_t) timeTag);
    for (const auto& element : elements)
        bytes += int32 ((uint32_t) element.size()) + element;
    return bytes;
}

std::string nested (int depth)
{
    auto packet = bundle ({ message ("/adm/obj/1/w", ",f", int32 (0x3f000000)) });
    for (int i = 1; i < depth; ++i)
        packet = bundle ({ packet });
    return packet;
}

std::optional<juce::OSCBundle::Element> read (const std::string& bytes)
{
    return OscPacketReader::read (bytes.data(), bytes.size());
}

struct Refused
{
    const char* name;
    std::string bytes;
};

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

TEST_P (RefusedDatagrams, AreRefusedWhole)
{
    EXPECT_FALSE (read (GetParam().bytes).has_value());
}

INSTANTIATE_TEST_SUITE_P (Osc, RefusedDatagrams, ::testing::ValuesIn (refused), [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (OscPacketReader, ReadsMessagesWithEveryArgumentType)
{
    const auto packet = read (message ("/corvane/1/format", ",ifsbr", int32 ((uint32_t) -5) + int32 (0x40490fdb) + padded ("ambiX") + int32 (3) + std::string ("abc\0", 4) + int32 (0x11223344)));
    ASSERT_TRUE (packet.has_value());
    ASSERT_TRUE (packet->isMessage());

    const auto& m = packet->getMessage();
    EXPECT_EQ (m.getAddressPattern().toString(), "/corvane/1/format");
    ASSERT_EQ (m.size(), 5);
    EXPECT_EQ (m[0].getInt32(), -5);
    EXPECT_FLOAT_EQ (m[1].getFloat32(), 3.14159265f);
    EXPECT_EQ (m[2].getString(), "ambiX");
    EXPECT_EQ (m[3].getBlob(), juce::MemoryBlock ("abc", 3));
    EXPECT_EQ (m[4].getColour().toInt32(), 0x11223344u);

    const auto question = read (message ("/adm/obj/*/aed"));
    ASSERT_TRUE (question.has_value());
    EXPECT_TRUE (question->getMessage().isEmpty());
}

TEST (OscPacketReader, ReadsBundlesUpToSixteenDeep)
{
    const auto flat = read (bundle ({ message ("/a", ",i", int32 (1)), bundle ({ message ("/b") }, 0x123456789abcdefull) }));
    ASSERT_TRUE (flat.has_value());
    ASSERT_TRUE (flat->isBundle());
    ASSERT_EQ (flat->getBundle().size(), 2);
    EXPECT_EQ (flat->getBundle()[1].getBundle().getTimeTag().getRawTimeTag(), 0x123456789abcdefull);
    EXPECT_TRUE (read (bundle ({})).has_value());

    auto packet = read (nested (16));
    ASSERT_TRUE (packet.has_value());
    int depth = 1;
    for (const auto* b = &packet->getBundle(); b->size() == 1 && (*b)[0].isBundle(); b = &(*b)[0].getBundle())
        ++depth;
    EXPECT_EQ (depth, 16);
}

//==============================================================================
struct PatternCase
{
    const char* pattern;
    const char* name;
    bool matches;
};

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

INSTANTIATE_TEST_SUITE_P (Osc, OscPatterns, ::testing::ValuesIn (patternCases), [] (const auto& info)
                          { return "Case" + std::to_string (info.index); });

TEST (OscPattern, NamesBeyondTheLimitNeverMatch)
{
    const std::string longest (OscPattern::maxNameLength, 'a');
    EXPECT_TRUE (OscPattern::matches ("*", longest));
    EXPECT_TRUE (OscPattern::matches (longest, longest));
    EXPECT_FALSE (OscPattern::matches ("*", longest + "a"));
}
} // namespace
