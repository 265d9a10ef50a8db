// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/BinauralFilterFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvane::monitor
{

namespace
{
    uint32_t readUint32 (const unsigned char* p) noexcept
    {
        return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    }

    float readFloat (const unsigned char* p) noexcept
    {
        const uint32_t bits = readUint32 (p);
        float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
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

    const uint32_t fileVersion = readUint32 (bytes + 4);
    const uint32_t rate = readUint32 (bytes + 8);
    const uint32_t taps = readUint32 (bytes + 12);
    const uint32_t channels = readUint32 (bytes + 16);
    const uint32_t latency = readUint32 (bytes + 20);

    if (fileVersion != version)
        return refuse ("version " + std::to_string (fileVersion) + ", only version 1 is known.");

    if (rate < minRate || rate > maxRate)
        return refuse ("sample rate " + std::to_string (rate) + " Hz is out of range.");

    if (taps == 0 || taps > maxTaps)
        return refuse (std::to_string (taps) + " taps is out of range.");

    if (channels != BinauralFilters::numChannels)
        return refuse (std::to_string (channels) + " channels, first-order decoding needs 4.");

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

    for (auto& channel : result.filters.taps)
    {
        channel.resize (taps);

        for (auto& tap : channel)
        {
            tap = readFloat (p);
            p += sizeof (float);

            if (!std::isfinite (tap) || std::abs (tap) > maxMagnitude)
                return refuse ("a filter value is not a finite gain.");
        }
    }

    result.ok = true;
    return result;
}

} // namespace corvane::monitor
