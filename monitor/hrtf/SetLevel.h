// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/HrtfSet.h"

#include <vector>

namespace corvane::monitor
{

/** How loud a set is, so that every set decodes as loud as the built-in one.

    The design makes the decode's diffuse field flat at the set's own level from 100 to 500 Hz,
    and sets are measured at any gain: a model or another lab's set may sit 10 dB or more from
    the built-in one, and switching would jump by as much. The level is the solid-angle-weighted
    power of both ears from 100 to 500 Hz, taken at the set's own rate and per unit of rate (a
    response resampled to a higher rate has proportionally more gain), so that the same set at
    two rates has the same level.
*/
struct SetLevel
{
    /** The set's level (power, per squared hertz of rate). */
    static double of (const HrtfSet& set, const std::vector<double>& weights);

    /** The gain that brings the set's design to the built-in set's level (1 for the built-in
        set itself), held within +-40 dB. */
    static double matchingGain (const HrtfSet& set, const std::vector<double>& weights);

    /** The level of the MIT KEMAR set the built-in filters come from. */
    static constexpr double builtInLevel = 3.9445064170675514e-11;
};

} // namespace corvane::monitor
