// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LinearUnderTest.h"

namespace corvane::evaluation
{

namespace
{
    // BinauralDecoder takes a filter set rather than single filters, so these become a set of one
    // for the constructor's initialiser.
    monitor::BinauralFilterSet setOf (const monitor::BinauralFilters& filters)
    {
        monitor::BinauralFilterSet set;
        set.add (filters);
        return set;
    }
} // namespace

LinearUnderTest::LinearUnderTest (const monitor::BinauralFilters& filters, double sampleRate)
    : decoder (setOf (filters))
{
    // The rate has to be the one the filters were designed at, as main passes it.
    decoder.prepare (sampleRate, blockSize);
}

void LinearUnderTest::process (const float* const* in4, float* const* out2, int numSamples)
{
    decoder.process (in4, out2, numSamples);
}

} // namespace corvane::evaluation
