// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/processor/MonitorState.h"

#include "monitor/LittleEndian.h"
#include "monitor/processor/MonitorParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvane::monitor
{

namespace
{
    using namespace littleEndian;

    constexpr char magic[4] { 'C', 'V', 'M', 'S' };

    float clampedValue (int index, float value)
    {
        using namespace parameterRanges;

        switch (index)
        {
            case MonitorState::yaw:
                return std::clamp (value, yawMin, yawMax);
            case MonitorState::pitch:
                return std::clamp (value, pitchMin, pitchMax);
            case MonitorState::roll:
                return std::clamp (value, rollMin, rollMax);
            case MonitorState::input:
                return value >= 0.5f ? 1.0f : 0.0f;
            case MonitorState::gain:
                return std::clamp (value, gainMin, gainMax);
            default:
                return value >= 0.5f ? 1.0f : 0.0f;
        }
    }
} // namespace

std::vector<unsigned char> MonitorState::write() const
{
    std::vector<unsigned char> bytes (magic, magic + 4);
    putWord (bytes, hrtf.empty() ? version : versionWithHrtf);
    putWord (bytes, numValues);

    for (const float value : values)
    {
        uint32_t word;
        std::memcpy (&word, &value, sizeof (word));
        putWord (bytes, word);
    }

    if (!hrtf.empty())
    {
        putWord (bytes, (uint32_t) hrtf.size());
        bytes.insert (bytes.end(), hrtf.begin(), hrtf.end());
    }

    return bytes;
}

MonitorState::ReadResult MonitorState::read (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size < headerSize)
        return { false, "the saved state is too short to be Corvane Monitor's" };

    if (std::memcmp (bytes, magic, sizeof (magic)) != 0)
        return { false, "the saved state is not Corvane Monitor's" };

    const auto savedVersion = getWord (bytes + 4);

    if (savedVersion != version && savedVersion != versionWithHrtf)
        return { false, "the saved state is of version " + std::to_string (savedVersion) + ", which this Corvane Monitor cannot read" };

    const auto count = getWord (bytes + 8);

    // A later version may save more values; the ones known here come first.
    if (count < (uint32_t) numValues || count > 1024 || size < headerSize + 4 * (std::size_t) count)
        return { false, "the saved state's size does not match its contents" };

    const std::size_t valuesEnd = headerSize + 4 * (std::size_t) count;
    std::size_t hrtfSize = 0;

    if (savedVersion == version)
    {
        if (size != valuesEnd)
            return { false, "the saved state's size does not match its contents" };
    }
    else
    {
        if (size < valuesEnd + 4)
            return { false, "the saved state's size does not match its contents" };

        hrtfSize = getWord (bytes + valuesEnd);

        if (hrtfSize == 0 || hrtfSize > maxHrtfBytes || size != valuesEnd + 4 + hrtfSize)
            return { false, "the saved state's size does not match its contents" };
    }

    std::array<float, numValues> read {};

    for (int i = 0; i < numValues; ++i)
    {
        const uint32_t word = getWord (bytes + headerSize + 4 * (std::size_t) i);
        float value;
        std::memcpy (&value, &word, sizeof (value));

        if (!std::isfinite (value))
            return { false, "the saved state holds a value that is not a number" };

        read[(size_t) i] = clampedValue (i, value);
    }

    values = read;
    hrtf.clear();

    if (hrtfSize > 0)
        hrtf.assign (bytes + valuesEnd + 4, bytes + valuesEnd + 4 + hrtfSize);
    return { true, {} };
}

} // namespace corvane::monitor
