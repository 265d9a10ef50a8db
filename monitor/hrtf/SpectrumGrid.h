// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>

namespace corvane::monitor
{

/** The frequencies of a real FFT's bins, computed as the usual numerical tools compute them
    (k * (1 / (n * (1 / rate)))), so that a band edge falls on the same side of a bin. */
class SpectrumGrid
{
public:
    SpectrumGrid (int fftSize, double sampleRate) noexcept
        : n (fftSize)
        , step (1.0 / (fftSize * (1.0 / sampleRate)))
    {
    }

    int bins() const noexcept { return n / 2 + 1; }
    double frequency (int bin) const noexcept { return bin * step; }

    /** The first bin at or above f (bins() when there is none). */
    int firstAtOrAbove (double f) const noexcept
    {
        int k = std::clamp ((int) (f / step) - 1, 0, bins());

        while (k < bins() && frequency (k) < f)
            ++k;

        while (k > 0 && frequency (k - 1) >= f)
            --k;

        return k;
    }

    /** The last bin at or below f (-1 when there is none). */
    int lastAtOrBelow (double f) const noexcept
    {
        int k = firstAtOrAbove (f);

        while (k < bins() && frequency (k) <= f)
            ++k;

        return k - 1;
    }

    /** The first bin at or above f, or the last bin when f is past it. */
    int binAtOrAbove (double f) const noexcept { return std::min (firstAtOrAbove (f), bins() - 1); }

private:
    int n;
    double step;
};

} // namespace corvane::monitor
