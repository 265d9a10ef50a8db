// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "FirstOrderEncoder.h"

namespace corvane
{

/** The processor's audio work for one block, done in one pass: both encoders, the output gain
    and the peak levels of the two inputs and the four outputs.

    Two sources (the two inputs of a stereo track, or the same mono input twice) are encoded
    into the same four B-format channels and the sum is multiplied by the smoothed output
    gain. Every sample is, to the bit, what the plain algorithm gives: the first source's
    product, plus the second source's product, times the output gain, each operation rounded
    to single precision; every glide steps exactly as its per-sample rule says. The block is
    read and written once, in runs of FirstOrderEncoder::runLength samples within which the
    encoders' targets stay fixed.

    A glide is a chain of steps that each wait for the one before. The renderer steps only the
    encoder gains that move, two at a time side by side, one group of samples ahead of the
    output work, so that the multiplies and the level measurement fill the time between steps
    and a moving source costs little more than one chain. Gains at rest are constants, and an
    output gain of exactly 1 is not multiplied at all.
*/
class SourcePairRenderer
{
public:
    /** The output gain: what was applied to the last sample, and where it is going. */
    struct OutputGain
    {
        float current;
        float target;
    };

    /** The largest magnitude of each input and each output over a block (samples that are not
        a number are passed over). */
    struct Peaks
    {
        float inputs[2];
        float outputs[4];
    };

    /** Renders the first numSamples samples (at most FirstOrderEncoder::maxBlockSize; any
        further samples are left alone) into outputs[0..3], overwriting them.

        The output gain glides through the whole block when the block starts more than 1e-6
        away from its target (and lands on it where a step stalls); otherwise it is the target
        exactly. Either input may be the same memory as the other and as any output, as long as
        they line up sample for sample, as the channels of a buffer processed in place do.
    */
    static void render (FirstOrderEncoder& first, const float* firstInput, FirstOrderEncoder& second, const float* secondInput, OutputGain& gain, float* const* outputs, int numSamples, Peaks& peaks) noexcept;

    /** The same result, one sample at a time and without vector instructions: the path for
        processors without SSE2, and what the vector path is checked against. */
    static void renderPlain (FirstOrderEncoder& first, const float* firstInput, FirstOrderEncoder& second, const float* secondInput, OutputGain& gain, float* const* outputs, int numSamples, Peaks& peaks) noexcept;
};

} // namespace corvane
