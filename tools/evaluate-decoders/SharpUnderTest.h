// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DecoderUnderTest.h"

#include "monitor/sharp/SharpDecoder.h"

namespace corvane::evaluation
{

/** The parametric decoder ("Sharp"), built from the same set and linear filters. */
class SharpUnderTest : public DecoderUnderTest
{
public:
    SharpUnderTest (const monitor::HrtfSet& set, const monitor::BinauralFilters& filters, double sampleRate);

    std::string name() const override { return "Sharp"; }
    int latencySamples() const override { return decoder.getLatencySamples(); }

protected:
    void reset() override { decoder.reset(); }
    void process (const float* const* in4, float* const* out2, int numSamples) override;

private:
    monitor::SharpDecoder decoder;
};

} // namespace corvane::evaluation
