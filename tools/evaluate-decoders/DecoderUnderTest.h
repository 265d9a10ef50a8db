// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <string>
#include <vector>

namespace corvane::evaluation
{

using Bformat = std::array<std::vector<float>, 4>; // ambiX W Y Z X, SN3D
using Ears = std::array<std::vector<float>, 2>;    // left, right

/** A decoder the evaluation renders through: its own code, prepared for one rate. */
class DecoderUnderTest
{
public:
    virtual ~DecoderUnderTest() = default;

    virtual std::string name() const = 0;
    virtual int latencySamples() const = 0;

    /** Silences the history, then renders the input and a tail of zeros: length samples out. */
    Ears render (const Bformat& input, int length);

protected:
    virtual void reset() = 0;
    virtual void process (const float* const* in4, float* const* out2, int numSamples) = 0;

    static constexpr int blockSize = 512;
};

} // namespace corvane::evaluation
