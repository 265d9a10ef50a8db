// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/AlignedFloats.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace corvane::monitor
{

/** The convolver's FFTs of one size: two real signals at a time through one complex transform,
    told apart by their symmetry (cheaper than two real transforms, with either library).

    A spectrum is held split, the real parts of bins 0 to size/2 - 1, then from imagOffset() on
    their imaginary parts, except that the imaginary part of bin 0 (always zero) holds the real
    part of bin size/2 (whose imaginary part is also zero): whole vectors of bins for the
    multiply-adds, bin 0 being the only one they treat apart. spectrumFloats() floats in all, a
    multiple of AlignedFloats' block so that spectra one after another stay aligned.

    On Linux the transforms are FFTW's (single precision), planned in prepare and then executed
    without a lock; elsewhere (the Windows build) the framework's.
*/
class PartitionTransform
{
public:
    PartitionTransform();
    ~PartitionTransform();
    PartitionTransform (PartitionTransform&&) noexcept;
    PartitionTransform& operator= (PartitionTransform&&) noexcept;

    /** size: a power of two, at least 16. Allocates and plans. */
    void prepare (int size);

    int size() const noexcept { return length; }
    int bins() const noexcept { return length / 2; }
    int imagOffset() const noexcept { return (int) AlignedFloats::roundUp ((size_t) bins()); }
    int spectrumFloats() const noexcept { return 2 * imagOffset(); }

    /** What inverse(forward(x)) is x times: spectra meant for inverse are scaled by its inverse. */
    float roundTripGain() const noexcept;

    /** size() reals each in, a[i * stride] and b[i * stride]; a spectrum each out. */
    void forward (const float* a, const float* b, int stride, float* spectrumA, float* spectrumB) noexcept;

    /** A spectrum each in; the second half of each signal out (size() / 2 reals each): all that
        overlap-save keeps. */
    void inverseSecondHalf (const float* spectrumA, const float* spectrumB, float* a, float* b) noexcept;

    /** A spectrum each in; the whole of each signal out (size() reals each). */
    void inverse (const float* spectrumA, const float* spectrumB, float* a, float* b) noexcept;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
    int length = 0;
};

} // namespace corvane::monitor
