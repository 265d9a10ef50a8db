// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"

namespace corvane::monitor
{

/** Derives filters for a sample rate that has no file of its own, by band-limited (windowed-sinc)
    interpolation of the filters at another rate. Their frequency response is kept up to the lower
    of the two Nyquist frequencies.

    The latency is scaled to the nearest whole sample at the new rate, and the interpolation is
    shifted by the rounding, so that the main impulse sits exactly on the latency reported.

    Allocates: call it when preparing, never on the audio thread.
*/
class FilterResampler
{
public:
    static BinauralFilters resample (const BinauralFilters& source, double newRate);

    /** Zero crossings of the interpolating sinc on each side. */
    static constexpr int halfWidthCrossings = 24;
};

} // namespace corvane::monitor
