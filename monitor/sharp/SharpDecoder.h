// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"
#include "monitor/hrtf/HrtfSet.h"

#include <memory>

namespace corvane::monitor
{

/** The "Sharp" decoder: a parametric decode of first-order B-format (ambiX W Y Z X, SN3D, already
    turned against the head) to two ears. Per time-frequency tile it estimates where the sound
    comes from and how diffuse it is, renders the directional part through the HRTF of that
    direction (interpolated between the set's measured directions, magnitudes and interaural
    time difference apart) and the diffuse part through the linear decode.

    Built from an HRTF set and the linear decode's filters designed from it (any thread; it
    allocates). prepare allocates; process neither allocates, locks nor waits, takes any number
    of samples, and gives the same output for any split into calls. The latency is fixed per rate.

    It runs at the filters' rate (prepare it at that rate; the set may be at any). The analysis is
    an STFT of half-overlapping Hann frames of about 10.7 ms, zero-padded so that the linear
    decode on its grid is an exact convolution; its output is the linear decode's delayed by the
    frame: getLatencySamples is the frame plus the filters' pre-delay.
*/
class SharpDecoder
{
public:
    SharpDecoder (const HrtfSet& set, const BinauralFilters& linearFilters);
    ~SharpDecoder();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** in4: ambiX W Y Z X; out2: left, right (not the memory of in4). */
    void process (const float* const* in4, float* const* out2, int numSamples) noexcept;

    /** The whole delay from input to output, in samples at the prepared rate. */
    int getLatencySamples() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace corvane::monitor
