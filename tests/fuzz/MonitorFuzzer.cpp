// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's outside bytes, through the code that reads them: a saved state handed back
// by a host (what setStateInformation reads it with), and a datagram read by the head-tracking
// endpoint. The first byte chooses which; whatever the rest holds, the values and the head stay
// finite and in range, and a state that reads writes back the same.

#include "monitor/hrtf/HrtfStateChunk.h"
#include "monitor/processor/MonitorParameterIds.h"
#include "monitor/processor/MonitorState.h"
#include "monitor/remote/HeadTrackerEndpoint.h"

#include <cmath>
#include <cstdlib>

namespace
{
struct Monitor
{
    Monitor()
    {
        // Not listening: the datagrams come from the fuzzer alone.
        auto settings = corvane::monitor::HeadTrackerEndpoint::defaultSettings();
        settings.enabled = false;
        endpoint = corvane::monitor::HeadTrackerEndpoint::openForTesting (settings);
    }

    std::shared_ptr<corvane::monitor::HeadTrackerEndpoint> endpoint;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Monitor monitor;

    if (size == 0)
        return 0;

    if (data[0] % 2 == 0)
    {
        using namespace corvane::monitor;
        MonitorState state;

        if (!state.read (data + 1, size - 1).ok)
            return 0;

        const float limits[][2] { { parameterRanges::yawMin, parameterRanges::yawMax },
                                  { parameterRanges::pitchMin, parameterRanges::pitchMax },
                                  { parameterRanges::rollMin, parameterRanges::rollMax },
                                  { 0.0f, 1.0f },
                                  { parameterRanges::gainMin, parameterRanges::gainMax },
                                  { 0.0f, 1.0f } };

        for (int i = 0; i < MonitorState::numValues; ++i)
            if (!(state.values[(size_t) i] >= limits[i][0] && state.values[(size_t) i] <= limits[i][1]))
                std::abort();

        MonitorState again;
        const auto bytes = state.write();
        if (!again.read (bytes.data(), bytes.size()).ok || again.values != state.values || again.hrtf != state.hrtf)
            std::abort();

        // A user's HRTF: what reads is in range and writes back the same bytes.
        HrtfStateChunk chunk;

        if (!state.hrtf.empty() && chunk.read (state.hrtf.data(), state.hrtf.size()).ok)
        {
            if (!(chunk.source.coverage >= 0.0f && chunk.source.coverage <= 1.0f) || chunk.filters.length() <= chunk.filters.latency)
                std::abort();

            if (chunk.write() != state.hrtf)
                std::abort();
        }
    }
    else
    {
        monitor.endpoint->handleDatagram (reinterpret_cast<const char*> (data + 1), size - 1);
        const auto head = corvane::monitor::HeadTrackerEndpoint::unpack (monitor.endpoint->getPackedHead());

        if (!(std::abs (head.yaw) <= 180.0f && std::abs (head.pitch) <= 90.0f && std::abs (head.roll) <= 180.0f))
            std::abort();
    }

    return 0;
}
