// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// What a project keeps of a user's HRTF: the saved bytes, what is refused, and that the built-in
// set leaves the state exactly as it always was.

#include "monitor/hrtf/HrtfStateChunk.h"
#include "monitor/hrtf/Sha256.h"
#include "monitor/processor/MonitorState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace corvane::monitor
{
namespace
{
    // Checks the hash, the chunk that stores a user's filters, and the project state that carries
    // the chunk. The hash is compared with published digests, then used to fill in a sample chunk.
    // That chunk is saved and read back, damaged in one way at a time, and finally placed in a
    // state as plain bytes. The rule running through these tests is that reading restores what was
    // written or is refused, and a refused chunk leaves its target unchanged.
    TEST (MonitorSha256, KnownDigests)
    {
        // The lengths matter for padding in 64-byte blocks. At 56 bytes the end marker and the
        // 8-byte length no longer fit, so a second block is needed; a million bytes is exactly
        // 15625 blocks, so the padding fills a block of its own.
        const struct
        {
            std::string text;
            const char* digest;
        } cases[] = {
            { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
            { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
            { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
            { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (Sha256::toHex (Sha256::of (c.text.data(), c.text.size())), c.digest) << c.text.size() << " bytes";

        // Added in pieces of every size, the same digest.
        const std::string text (300, 'x');
        const auto whole = Sha256::of (text.data(), text.size());

        // 63, 64 and 65 fall around the 64-byte block, so input is buffered, passed on whole or
        // carried over. 7 does not divide 64, so pieces straddle block edges.
        for (size_t piece : { 1, 7, 63, 64, 65 })
        {
            Sha256 hash;

            // The last piece is usually short: with 65, four pieces cover 260 bytes and 40 remain.
            for (size_t i = 0; i < text.size(); i += piece)
                hash.add (text.data() + i, std::min (piece, text.size() - i));

            EXPECT_EQ (hash.finish(), whole) << piece;
        }
    }

    // The values must all be acceptable to read, since the damage tests rely on the undamaged
    // chunk being valid.
    HrtfStateChunk makeChunk (bool eightFilters)
    {
        HrtfStateChunk chunk;
        chunk.source.builtIn = false;
        // The accented letters take two bytes each, so the name is 14 characters but 16 bytes, and
        // a length counted in characters would fail the round trip.
        chunk.source.name = "Listener 7 \xc3\xa9t\xc3\xa9";
        chunk.source.path = "/home/someone/sets/listener7.sofa";
        chunk.source.hash = Sha256::of ("file", 4);
        chunk.source.coverage = 0.83f;
        chunk.source.lowestElevation = -40.0f;
        chunk.source.highestElevation = 90.0f;
        chunk.filters.sampleRate = 48000.0;
        chunk.filters.latency = 36;

        for (int c = 0; c < BinauralFilters::numChannels; ++c)
        {
            chunk.filters.taps[(size_t) c].assign (512, 0.0f);
            // Each channel has its single tap in a different place, 36 to 39 on the left and 40 to
            // 43 on the right, with another value there. Swapped channels or ears therefore cannot
            // compare equal.
            chunk.filters.taps[(size_t) c][(size_t) (36 + c)] = 0.5f;

            // Otherwise the right ear stays empty, which is the four-filter form.
            if (eightFilters)
            {
                chunk.filters.right[(size_t) c].assign (512, 0.0f);
                chunk.filters.right[(size_t) c][(size_t) (40 + c)] = -0.25f;
            }
        }

        return chunk;
    }

    TEST (MonitorHrtfState, ChunksComeBackAsTheyWereSaved)
    {
        for (const bool eight : { false, true })
        {
            const auto chunk = makeChunk (eight);
            const auto bytes = chunk.write();
            HrtfStateChunk read;
            const auto result = read.read (bytes.data(), bytes.size());
            ASSERT_TRUE (result.ok) << result.error;
            EXPECT_FALSE (read.source.builtIn);
            EXPECT_EQ (read.source.name, chunk.source.name);
            EXPECT_EQ (read.source.path, chunk.source.path);
            EXPECT_EQ (read.source.hash, chunk.source.hash);
            EXPECT_EQ (read.source.coverage, chunk.source.coverage);
            EXPECT_EQ (read.filters.taps, chunk.filters.taps);
            EXPECT_EQ (read.filters.right, chunk.filters.right);
            EXPECT_EQ (read.filters.latency, chunk.filters.latency);
            // Writing again also covers fields not compared above, such as the two elevations.
            EXPECT_EQ (read.write(), bytes);
        }
    }

    TEST (MonitorHrtfState, DamagedChunksAreRefusedAndChangeNothing)
    {
        const auto good = makeChunk (true).write();
        // Stores the low byte first at a byte offset that must already lie inside the vector.
        const auto putWord = [] (std::vector<unsigned char>& b, size_t at, uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                b[at + (size_t) i] = (unsigned char) (v >> (8 * i));
        };
        const auto putFloat = [&] (std::vector<unsigned char>& b, size_t at, float v)
        {
            uint32_t w;
            std::memcpy (&w, &v, 4);
            putWord (b, at, w);
        };

        // The offsets used are version 4, coverage 8, elevations 12 and 16, and name length 52,
        // with the name right after the header. The byte 0xc3 opens a two-byte UTF-8 character,
        // but 'x' cannot continue it. The last case writes 0x7fffffff low byte first, the pattern
        // of a NaN.
        const struct
        {
            const char* name;
            std::function<void (std::vector<unsigned char>&)> damage;
        } cases[] = {
            { "empty", [] (auto& b)
              { b.clear(); } },
            { "truncated", [] (auto& b)
              { b.resize (b.size() - 1); } },
            { "one byte more", [] (auto& b)
              { b.push_back (0); } },
            { "wrong magic", [] (auto& b)
              { b[0] = 'X'; } },
            { "version 2", [&] (auto& b)
              { putWord (b, 4, 2); } },
            { "coverage NaN", [&] (auto& b)
              { putFloat (b, 8, std::numeric_limits<float>::quiet_NaN()); } },
            { "coverage above 1", [&] (auto& b)
              { putFloat (b, 8, 1.5f); } },
            { "elevations crossed", [&] (auto& b)
              { putFloat (b, 12, 50.0f); putFloat (b, 16, 10.0f); } },
            { "huge name", [&] (auto& b)
              { putWord (b, 52, 0xffffff00u); } },
            { "name with a control character", [] (auto& b)
              { b[HrtfStateChunk::headerSize] = '\n'; } },
            { "name with a lone UTF-8 lead", [] (auto& b)
              { b[HrtfStateChunk::headerSize] = 0xc3; b[HrtfStateChunk::headerSize + 1] = 'x'; } },
            { "filters damaged", [] (auto& b)
              { b[b.size() - 2000] = 0xff; b[b.size() - 1999] = 0xff; b[b.size() - 1998] = 0xff; b[b.size() - 1997] = 0x7f; } },
        };

        for (const auto& c : cases)
        {
            auto bytes = good;
            c.damage (bytes);
            // Holds four filters while the damaged bytes come from eight, so even a partly applied
            // read would show.
            auto chunk = makeChunk (false);
            const auto before = chunk.write();
            const auto result = chunk.read (bytes.data(), bytes.size());
            EXPECT_FALSE (result.ok) << c.name;
            EXPECT_FALSE (result.error.empty()) << c.name;
            // Compares the saved form before and after, which catches a read that stores some
            // fields before it finds the fault.
            EXPECT_EQ (chunk.write(), before) << c.name;
        }
    }

    TEST (MonitorHrtfState, TheBuiltInSetLeavesTheStateAsItWasAndAUsersSetTravelsInIt)
    {
        MonitorState state;
        state.values = { 10.0f, -5.0f, 2.0f, 1.0f, -3.0f, 0.0f };

        // The built-in set: version 1, 6 values, nothing more (what every older project holds).
        const auto plain = state.write();
        // A 12-byte header and six 4-byte values make 36 bytes.
        ASSERT_EQ (plain.size(), MonitorState::headerSize + 4 * MonitorState::numValues);
        EXPECT_EQ (plain[4], 1);

        state.hrtf = makeChunk (true).write();
        const auto withHrtf = state.write();
        // Byte 4 is the low byte of the version, which rises to 2 only when a chunk is present.
        EXPECT_EQ (withHrtf[4], 2);
        // Bytes 12 to 35 are the six values; they must stay identical and in place in both
        // versions.
        EXPECT_EQ (std::vector<unsigned char> (withHrtf.begin() + 12, withHrtf.begin() + 36), std::vector<unsigned char> (plain.begin() + 12, plain.end()));

        MonitorState read;
        ASSERT_TRUE (read.read (withHrtf.data(), withHrtf.size()).ok);
        EXPECT_EQ (read.values, state.values);
        EXPECT_EQ (read.hrtf, state.hrtf);

        // Reuses the object that still holds the user's chunk: loading a plain state has to clear
        // it, or the previous project's filters would linger.
        ASSERT_TRUE (read.read (plain.data(), plain.size()).ok);
        EXPECT_TRUE (read.hrtf.empty());

        // A size word that disagrees with the bytes is refused.
        auto damaged = withHrtf;
        // Byte 36, right after the values, is the low byte of the chunk's size; flipping its
        // lowest bit puts the size off by one.
        damaged[36] ^= 1;
        MonitorState untouched;
        EXPECT_FALSE (untouched.read (damaged.data(), damaged.size()).ok);
        // A version 1 state ends with its values, so even one extra byte is refused.
        auto longer = plain;
        longer.push_back (0);
        EXPECT_FALSE (untouched.read (longer.data(), longer.size()).ok);
    }
} // namespace
} // namespace corvane::monitor
