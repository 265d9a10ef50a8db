// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The SOFA reader's answer from its process, as a damaged child may write it: whatever the
// bytes, the header's size agrees with decode, and a set or refusal that decodes is within the
// reader's limits and arrives again the same when sent again.

#include "monitor/hrtf/DisplayText.h"
#include "monitor/hrtf/HrtfSetMessage.h"
#include "monitor/hrtf/SofaLimits.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace corvane::monitor;

    const auto result = HrtfSetMessage::decode (data, size);

    if (size >= HrtfSetMessage::headerSize)
    {
        const auto body = HrtfSetMessage::bodySize (data);

        // Whatever decodes, the header announced to the byte.
        if ((result.ok || !result.error.empty()) && (!body || *body != size - HrtfSetMessage::headerSize))
            std::abort();
    }

    if (!result.ok)
    {
        if (!result.error.empty() && !DisplayText::isOneLine (result.error, sofaLimits::maxErrorLength))
            std::abort();

        return 0;
    }

    const auto& set = result.set;

    if (set.numDirections() < sofaLimits::minDirections || set.numDirections() > sofaLimits::maxDirections || set.taps < 1 || set.taps > sofaLimits::maxTaps || set.responses.size() != (size_t) set.numDirections() * 2 * (size_t) set.taps || set.elevation.size() != set.azimuth.size() || !(set.sampleRate >= sofaLimits::minSampleRate && set.sampleRate <= sofaLimits::maxSampleRate) || !DisplayText::isOneLine (set.name, sofaLimits::maxNameLength))
        std::abort();

    for (int d = 0; d < set.numDirections(); ++d)
        if (!std::isfinite (set.azimuth[(size_t) d]) || !(std::abs (set.elevation[(size_t) d]) <= 90.0))
            std::abort();

    for (auto value : set.responses)
        if (!std::isfinite (value))
            std::abort();

    const auto again = HrtfSetMessage::encode (result);
    const auto back = HrtfSetMessage::decode (again.data(), again.size());

    if (!back.ok || back.set.name != set.name || back.set.azimuth != set.azimuth || back.set.elevation != set.elevation || back.set.responses != set.responses || back.set.sampleRate != set.sampleRate || back.set.taps != set.taps)
        std::abort();

    return 0;
}
