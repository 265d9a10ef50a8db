// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"
#include "monitor/hrtf/HrtfSet.h"

#include <atomic>
#include <string>

namespace corvane::monitor
{

/** Designs first-order binaural decoding filters from an HRTF set, at any sample rate: least
    squares below the crossover (with the interaural-phase stretch), magnitude least squares
    above, then one equaliser that gives the decode the set's diffuse field and makes that flat.

    A set that is its own mirror image (left ear at azimuth a = right ear at -a) gets the left
    ear's four filters; any other gets both ears' eight. Sets covering part of the sphere are
    regularised rather than solved blindly.

    Plain C++; allocates, and takes a second or so for a large set: call it on a background
    thread. cancel, when given, is polled and stops the design early (the result is then not ok).
*/
class BinauralDesigner
{
public:
    struct Result
    {
        bool ok = false;
        std::string error; // one line, for the editor, when not ok
        BinauralFilters filters;
        // The share of the sphere the set's directions cover, 0..1: within max(10 degrees,
        // 0.8 sqrt(4 pi / directions)) of one of them (SolidAngleWeights).
        double coverage = 0.0;
        double lowestElevation = 0.0, highestElevation = 0.0; // degrees, of the set's directions
    };

    static Result design (const HrtfSet& set, double sampleRate, const std::atomic<bool>* cancel = nullptr);
};

} // namespace corvane::monitor
