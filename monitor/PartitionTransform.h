// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/AlignedFloats.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace corvane::monitor
{

/** Real FFTs of one size for the convolver, two signals at a time.

    A spectrum is held split, bins() real parts, then the imaginary parts from imagOffset() on
    (a layout the multiply-adds vectorise over); spectrumFloats() floats in all, a multiple of
    AlignedFloats' block so that spectra one after another stay aligned.

    On Linux it runs on FFTW (single precision), planned in prepare under a lock shared by every
    instance in the process; its plans are then executed without one. Elsewhere it runs on the
    framework's FFT, two real signals through one complex transform.

    All pointers given to forward and inverse must be 64-byte aligned (AlignedFloats).
*/
class PartitionTransform
{
public:
    PartitionTransform();
    ~PartitionTransform();
    PartitionTransform (PartitionTransform&&) noexcept;
    PartitionTransform& operator= (PartitionTransform&&) noexcept;

    /** size: a power of two, at least 4. Allocates and plans. */
    void prepare (int size);

    int size() const noexcept { return length; }
    int bins() const noexcept { return length / 2 + 1; }
    int imagOffset() const noexcept { return (int) AlignedFloats::roundUp ((size_t) bins()); }
    int spectrumFloats() const noexcept { return 2 * imagOffset(); }

    /** What inverse(forward(x)) is x times: spectra meant for inverse are scaled by its inverse. */
    float roundTripGain() const noexcept;

    /** size() reals each in, a spectrum each out. */
    void forward (const float* a, const float* b, float* spectrumA, float* spectrumB) noexcept;

    /** A spectrum each in (overwritten), size() reals each out. */
    void inverse (float* spectrumA, float* spectrumB, float* a, float* b) noexcept;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
    int length = 0;
};

} // namespace corvane::monitor
