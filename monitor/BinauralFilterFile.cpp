// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/BinauralFilterFile.h"

#include "monitor/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvane::monitor
{

namespace
{
    using namespace littleEndian;

    bool isUsableTap (float tap) noexcept
    {
        return std::isfinite (tap) && std::abs (tap) <= BinauralFilterFile::maxMagnitude;
    }

    BinauralFilterFile::Result refuse (std::string why)
    {
        BinauralFilterFile::Result result;
        result.error = "Unusable binaural filter file: " + why;
        return result;
    }
} // namespace

BinauralFilterFile::Result BinauralFilterFile::parse (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size < headerSize)
        return refuse ("shorter than its 24-byte header.");

    if (std::memcmp (bytes, "CVBF", 4) != 0)
        return refuse ("it does not start with \"CVBF\".");

    const uint32_t fileVersion = getWord (bytes + 4);
    const uint32_t rate = getWord (bytes + 8);
    const uint32_t taps = getWord (bytes + 12);
    const uint32_t channels = getWord (bytes + 16);
    const uint32_t latency = getWord (bytes + 20);

    if (fileVersion != version)
        return refuse ("version " + std::to_string (fileVersion) + ", only version 1 is known.");

    if (rate < minRate || rate > maxRate)
        return refuse ("sample rate " + std::to_string (rate) + " Hz is out of range.");

    if (taps == 0 || taps > maxTaps)
        return refuse (std::to_string (taps) + " taps is out of range.");

    if (channels != BinauralFilters::numChannels && channels != 2 * BinauralFilters::numChannels)
        return refuse (std::to_string (channels) + " channels, first-order decoding needs 4 (one ear's) or 8 (both ears').");

    if (latency >= taps)
        return refuse ("latency " + std::to_string (latency) + " is not inside the " + std::to_string (taps) + " taps.");

    // taps and channels are bounded above, so this cannot overflow.
    const std::size_t expected = headerSize + (std::size_t) taps * channels * sizeof (float);

    if (size != expected)
        return refuse (std::to_string (size) + " bytes where the header announces " + std::to_string (expected) + ".");

    Result result;
    result.filters.sampleRate = rate;
    result.filters.latency = (int) latency;
    const unsigned char* p = bytes + headerSize;

    for (uint32_t c = 0; c < channels; ++c)
    {
        auto& channel = c < BinauralFilters::numChannels ? result.filters.taps[c] : result.filters.right[c - BinauralFilters::numChannels];
        channel.resize (taps);

        for (auto& tap : channel)
        {
            tap = getFloat (p);
            p += sizeof (float);

            if (!isUsableTap (tap))
                return refuse ("a filter value is not a finite gain.");
        }
    }

    result.ok = true;
    return result;
}

std::vector<char> BinauralFilterFile::write (const BinauralFilters& filters)
{
    const bool bothEars = !filters.isSymmetric();
    const auto taps = (size_t) filters.length();
    const double rate = std::round (filters.sampleRate);
    std::vector<const std::vector<float>*> channels;

    for (const auto& channel : filters.taps)
        channels.push_back (&channel);

    if (bothEars)
        for (const auto& channel : filters.right)
            channels.push_back (&channel);

    auto isUsable = [taps] (const std::vector<float>* channel)
    { return channel->size() == taps && std::all_of (channel->begin(), channel->end(), isUsableTap); };

    if (taps == 0 || taps > maxTaps || !(rate >= minRate && rate <= maxRate) || filters.latency < 0 || (size_t) filters.latency >= taps)
        return {};

    if (!std::all_of (channels.begin(), channels.end(), isUsable))
        return {};

    std::vector<char> bytes { 'C', 'V', 'B', 'F' };
    bytes.reserve (headerSize + channels.size() * taps * sizeof (float));
    putWord (bytes, version);
    putWord (bytes, (uint32_t) rate);
    putWord (bytes, (uint32_t) taps);
    putWord (bytes, (uint32_t) channels.size());
    putWord (bytes, (uint32_t) filters.latency);

    for (const auto* channel : channels)
    {
        for (float tap : *channel)
        {
            uint32_t bits;
            std::memcpy (&bits, &tap, sizeof bits);
            putWord (bytes, bits);
        }
    }

    return bytes;
}

} // namespace corvane::monitor
