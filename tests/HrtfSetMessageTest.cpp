// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The reader's answer between its process and ours: what is sent arrives, and a message with
// any field out of order is damage, not a set.

#include "monitor/hrtf/HrtfSetMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace corvane::monitor::test
{
namespace
{
    // Builds the valid set the tests encode: five directions, two ears and three taps, 30 samples
    // in all. The name takes 12 bytes because its last letter needs two, and the offsets below
    // depend on these sizes, so change them together.
    SofaReader::Result smallSet()
    {
        SofaReader::Result result;
        result.ok = true;
        auto& set = result.set;
        set.sampleRate = 44100.0;
        set.taps = 3;
        set.name = "Small set \xc3\xa9";
        // The 400 must arrive unchanged, not wrapped to 40, and the elevations include both poles,
        // the limits that still pass.
        set.azimuth = { 0.0, 90.0, -90.0, 400.0, 12.5 };
        set.elevation = { 0.0, 90.0, -90.0, 10.0, -45.0 };

        // Steps of 0.25 from -1 to 6.25 are exact in a float, so the samples can be compared for
        // equality.
        for (int i = 0; i < 5 * 2 * 3; ++i)
            set.responses.push_back ((float) i * 0.25f - 1.0f);

        return result;
    }

    // Encodes and decodes the small set, then compares field by field without tolerance, since the
    // message must carry each number unchanged.
    TEST (HrtfSetMessage, ASetArrivesAsSent)
    {
        const auto sent = smallSet();
        const auto bytes = HrtfSetMessage::encode (sent);
        // The body size is worked out from the header alone, before the rest is looked at. Here
        // the message has 244 bytes: 32 of header and 212 of body.
        ASSERT_EQ (HrtfSetMessage::bodySize (bytes.data()), bytes.size() - HrtfSetMessage::headerSize);

        const auto received = HrtfSetMessage::decode (bytes.data(), bytes.size());
        ASSERT_TRUE (received.ok);
        EXPECT_EQ (received.set.name, sent.set.name);
        EXPECT_EQ (received.set.sampleRate, sent.set.sampleRate);
        EXPECT_EQ (received.set.taps, sent.set.taps);
        EXPECT_EQ (received.set.azimuth, sent.set.azimuth);
        EXPECT_EQ (received.set.elevation, sent.set.elevation);
        EXPECT_EQ (received.set.responses, sent.set.responses);
    }

    // A refusal carries its reason instead of a set, and the text must come back unchanged with ok
    // still false.
    TEST (HrtfSetMessage, ARefusalArrivesAsSent)
    {
        SofaReader::Result refusal;
        refusal.error = "This file is empty.";
        const auto bytes = HrtfSetMessage::encode (refusal);
        const auto received = HrtfSetMessage::decode (bytes.data(), bytes.size());
        EXPECT_FALSE (received.ok);
        EXPECT_EQ (received.error, refusal.error);
    }

    // Overwrites four bytes in place, in the machine's own byte order. The vector must already
    // reach past offset + 4, as nothing here checks it.
    void putUint32 (std::vector<unsigned char>& bytes, size_t offset, uint32_t value)
    {
        std::memcpy (bytes.data() + offset, &value, sizeof value);
    }

    // Copies bytes rather than assigning through a double pointer, because the directions start at
    // offset 44, which is not a multiple of eight.
    void putDouble (std::vector<unsigned char>& bytes, size_t offset, double value)
    {
        std::memcpy (bytes.data() + offset, &value, sizeof value);
    }

    // Offsets in the small set's message: the header, its 12-byte name, 5 directions, 30 taps.
    constexpr size_t nameAt = 32, directionsAt = nameAt + 12, tapsAt = directionsAt + 5 * 16;

    // Each case spoils one valid message, mostly in a single field. Header fields sit at fixed
    // offsets: version 4, kind 8, name length 12, directions 16, taps 20, sample rate 24. Each
    // direction is an azimuth and an elevation of eight bytes each, so directionsAt + 8 is the
    // first elevation and directionsAt + 16 the second azimuth. The wrapping case matters because
    // 0xffffffff times itself is 1 in 32 bits, which would look like a tiny set.
    TEST (HrtfSetMessage, AnyFieldOutOfOrderIsDamage)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const struct
        {
            const char* what;
            // Takes the vector itself, not just its bytes, so a case can also change the length.
            std::function<void (std::vector<unsigned char>&)> damage;
        } cases[] = {
            { "one byte short", [] (auto& b)
              { b.pop_back(); } },
            { "one byte more", [] (auto& b)
              { b.push_back (0); } },
            { "no header", [] (auto& b)
              { b.resize (31); } },
            { "magic", [] (auto& b)
              { b[0] ^= 1; } },
            { "version", [] (auto& b)
              { putUint32 (b, 4, 2); } },
            { "kind", [] (auto& b)
              { putUint32 (b, 8, 3); } },
            { "a set as a refusal", [] (auto& b)
              { putUint32 (b, 8, 2); } },
            { "no name", [] (auto& b)
              { putUint32 (b, 12, 0); } },
            { "name longer than any", [] (auto& b)
              { putUint32 (b, 12, 1u << 20); } },
            { "too few directions", [] (auto& b)
              { putUint32 (b, 16, 3); } },
            { "too many directions", [] (auto& b)
              { putUint32 (b, 16, 20001); } },
            { "no taps", [] (auto& b)
              { putUint32 (b, 20, 0); } },
            { "too many taps", [] (auto& b)
              { putUint32 (b, 20, 16385); } },
            { "too many samples", [] (auto& b)
              { putUint32 (b, 16, 20000), putUint32 (b, 20, 16384); } },
            { "counts wrapping round", [] (auto& b)
              { putUint32 (b, 16, 0xffffffff), putUint32 (b, 20, 0xffffffff); } },
            { "sample rate too low", [] (auto& b)
              { putDouble (b, 24, 1000.0); } },
            { "sample rate not a number", [nan] (auto& b)
              { putDouble (b, 24, nan); } },
            { "name with a line break", [] (auto& b)
              { b[nameAt + 5] = '\n'; } },
            { "name not UTF-8", [] (auto& b)
              { b[nameAt + 10] = 0xff; } },
            { "azimuth not a number", [nan] (auto& b)
              { putDouble (b, directionsAt, nan); } },
            { "azimuth infinite", [] (auto& b)
              { putDouble (b, directionsAt + 16, std::numeric_limits<double>::infinity()); } },
            { "elevation beyond the pole", [] (auto& b)
              { putDouble (b, directionsAt + 8, 90.5); } },
            { "a tap not a number", [] (auto& b)
              { const float n = std::nanf (""); std::memcpy (b.data() + tapsAt + 8, &n, 4); } },
            { "all taps silent", [] (auto& b)
              { std::fill (b.begin() + (long) tapsAt, b.end(), 0); } },
        };

        const auto good = HrtfSetMessage::encode (smallSet());

        for (const auto& c : cases)
        {
            // A fresh copy for each case keeps one case's damage out of the next.
            auto bytes = good;
            c.damage (bytes);
            const auto result = HrtfSetMessage::decode (bytes.data(), bytes.size());
            EXPECT_FALSE (result.ok) << c.what;
            // An empty error tells damage from a refusal, which also has ok false but brings a
            // text.
            EXPECT_TRUE (result.error.empty()) << c.what << ": " << result.error;
        }
    }

    // The reason is held to the same one-line rule as a set's name, and a refusal's header may not
    // announce directions.
    TEST (HrtfSetMessage, ARefusalMustBeOneCleanLine)
    {
        SofaReader::Result refusal;
        refusal.error = "Refused.";
        auto bytes = HrtfSetMessage::encode (refusal);
        // The text of a refusal starts where a set's name does, so this turns the "u" of
        // "Refused." into a carriage return.
        bytes[nameAt + 3] = '\r';
        EXPECT_TRUE (HrtfSetMessage::decode (bytes.data(), bytes.size()).error.empty());

        // A header whose counts would have the parent read more than a refusal holds.
        bytes = HrtfSetMessage::encode (refusal);
        // Offset 16 is the direction count; bodySize then gives no size at all, so there is no
        // length to read by.
        putUint32 (bytes, 16, 4);
        EXPECT_FALSE (HrtfSetMessage::bodySize (bytes.data()).has_value());
    }

} // namespace
} // namespace corvane::monitor::test
