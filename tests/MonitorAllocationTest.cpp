// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The audio thread's call must not allocate: every allocation in this program is counted.

#include "MonitorTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> allocations { 0 };
}

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace corvane::monitor::test
{
namespace
{

    TEST (MonitorDecoder, ProcessAllocatesNothing)
    {
        // A rate without a file, so the derived filters are in use too.
        for (double rate : { 48000.0, 192000.0 })
        {
            BinauralDecoder decoder (shippedSet());
            decoder.prepare (rate, 512);
            Signal input (4, 10000), output (2, 10000);
            input.channels[0][0] = 1.0f;
            const float* in[4] { input.channels[0].data(), input.channels[1].data(), input.channels[2].data(), input.channels[3].data() };
            float* out[2] { output.channels[0].data(), output.channels[1].data() };

            const long before = allocations.load();
            decoder.setOrientation (40.0f, 10.0f, 0.0f);
            decoder.process (in, out, 1);
            decoder.process (in, out, 7);
            decoder.process (in, out, 9000);
            decoder.setQuaternion (0.0f, 0.0f, 0.0f, 1.0f);
            decoder.setConvention (InputConvention::fuMa);
            decoder.process (in, out, 700);
            decoder.reset();
            EXPECT_EQ (allocations.load() - before, 0) << rate;
        }
    }

} // namespace
} // namespace corvane::monitor::test
