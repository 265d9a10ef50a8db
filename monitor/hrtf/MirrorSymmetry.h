// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/HrtfSet.h"

namespace corvane::monitor
{

/** Whether an HRTF set is its own mirror image: for every direction (azimuth a, elevation e) the
    set also holds (-a, e), within directionTolerance, and the left ear's response at the one is
    the right ear's at the other, their difference at most responseTolerance of their energy
    (-60 dB; rounding in a file's conversions stays far below it, a real head's asymmetry far
    above).
*/
class MirrorSymmetry
{
public:
    static bool isSymmetric (const HrtfSet& set);

    static constexpr double directionTolerance = 0.01; // degrees
    static constexpr double responseTolerance = 1.0e-6;
};

} // namespace corvane::monitor
