// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DecoderUnderTest.h"

#include "monitor/BinauralDecoder.h"

namespace corvane::evaluation
{

/** Today's decoder ("Linear"): the plug-in's BinauralDecoder with the filters designed from the set. */
class LinearUnderTest : public DecoderUnderTest
{
public:
    LinearUnderTest (const monitor::BinauralFilters& filters, double sampleRate);

    std::string name() const override { return "Linear"; }
    int latencySamples() const override { return decoder.getLatencySamples(); }

protected:
    void reset() override { decoder.reset(); }
    void process (const float* const* in4, float* const* out2, int numSamples) override;

private:
    monitor::BinauralDecoder decoder;
};

} // namespace corvane::evaluation
