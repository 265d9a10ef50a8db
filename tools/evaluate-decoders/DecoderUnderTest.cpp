// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecoderUnderTest.h"

#include <algorithm>

namespace corvane::evaluation
{

// Feeds a scene to a decoder in consecutive blocks of at most 512 samples. One reset() comes
// before the first process(), so history carries across blocks but not across renders.
Ears DecoderUnderTest::render (const Bformat& input, int length)
{
    reset();
    Ears out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    std::array<std::vector<float>, 4> block;

    for (auto& channel : block)
        channel.resize (blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        const float* in[4];

        for (size_t c = 0; c < 4; ++c)
        {
            const auto& source = input[c];
            // Cleared first, so samples past a channel's end stay zero; channels may differ in
            // length.
            std::fill (block[c].begin(), block[c].end(), 0.0f);

            for (int i = 0; i < n; ++i)
                if ((size_t) (start + i) < source.size())
                    block[c][(size_t) i] = source[(size_t) (start + i)];

            in[c] = block[c].data();
        }

        float* outs[2] = { out[0].data() + start, out[1].data() + start };
        // With length 1200, the calls get 512, 512 and 176 samples.
        process (in, outs, n);
    }

    return out;
}

} // namespace corvane::evaluation
