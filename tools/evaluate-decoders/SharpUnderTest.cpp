// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SharpUnderTest.h"

namespace corvane::evaluation
{

SharpUnderTest::SharpUnderTest (const monitor::HrtfSet& set, const monitor::BinauralFilters& filters, double sampleRate)
    : decoder (set, filters)
{
    decoder.prepare (sampleRate, blockSize);
}

void SharpUnderTest::process (const float* const* in4, float* const* out2, int numSamples)
{
    decoder.process (in4, out2, numSamples);
}

} // namespace corvane::evaluation
