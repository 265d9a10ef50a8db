// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The audio thread's call must not allocate or free: every allocation and every release in this
// program is counted.

#include "MonitorTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

// A sanitizer that has its own operator new (the thread sanitizer stage builds this program
// for the swap tests) leaves nothing to count with: these tests are skipped there.
#if defined(__has_feature)
    #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
        #define CORVANE_SANITIZER_OWNS_NEW 1
    #endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    #define CORVANE_SANITIZER_OWNS_NEW 1
#endif

namespace
{
std::atomic<long> allocations { 0 }, releases { 0 };

[[maybe_unused]] void release (void* p) noexcept
{
    if (p != nullptr)
        releases.fetch_add (1, std::memory_order_relaxed);

    std::free (p);
}
} // namespace

#if !CORVANE_SANITIZER_OWNS_NEW
void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
#endif

namespace corvane::monitor::test
{
namespace
{

    TEST (MonitorDecoder, ProcessAllocatesNothing)
    {
#if CORVANE_SANITIZER_OWNS_NEW
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
#endif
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

    // New filters taken, filled, faded in and landed, one dropped while it fills, one dropped
    // by reset while it fades for one that waited: the audio thread's calls allocate and free
    // nothing (setFilterSet, between them, frees what they gave back).
    TEST (MonitorDecoder, SwapsNeitherAllocateNorFreeOnTheAudioThread)
    {
#if CORVANE_SANITIZER_OWNS_NEW
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
#endif
        BinauralDecoder decoder (shippedSet());
        decoder.prepare (48000.0, 512);
        const auto bothEars = shippedSetWith (giveOwnRightEar), mirrored = shippedSetWith (giveMirroredRightEar);
        Signal input (4, 4096), output (2, 4096);
        input.channels[0][0] = 1.0f;
        const float* in[4] { input.channels[0].data(), input.channels[1].data(), input.channels[2].data(), input.channels[3].data() };
        float* out[2] { output.channels[0].data(), output.channels[1].data() };

        /** Runs the audio thread's part, counted. */
        auto audio = [&] (const std::vector<int>& blocks, bool thenReset)
        {
            const long allocated = allocations.load(), released = releases.load();

            for (int n : blocks)
                decoder.process (in, out, n);

            if (thenReset)
                decoder.reset();

            EXPECT_EQ (allocations.load() - allocated, 0);
            EXPECT_EQ (releases.load() - released, 0);
        };

        ASSERT_TRUE (decoder.setFilterSet (bothEars));
        audio ({ 1, 7, 92 }, false); // filling
        ASSERT_TRUE (decoder.setFilterSet (mirrored));
        audio ({ 300, 2000, 1 }, false); // the first dropped, the second faded in and landed
        EXPECT_FALSE (decoder.isSwapping());
        ASSERT_TRUE (decoder.setFilterSet (bothEars));
        audio ({ 700 }, false); // fading
        ASSERT_TRUE (decoder.setFilterSet (mirrored));
        audio ({}, true); // reset: the one waiting lands at once, the one fading is dropped
        EXPECT_FALSE (decoder.isSwapping());
        EXPECT_EQ (decoder.getCompletedSwaps(), 2);
    }

} // namespace
} // namespace corvane::monitor::test
