// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <vector>

namespace corvane::monitor
{

/** Each direction's share of the sphere, for fits and averages over an HRTF set's directions.

    Directions on rings (each elevation's azimuths evenly spread, or a pole) share their ring's
    band equally; a band reaches halfway to the neighbouring rings, and the lowest and highest
    rings reach as far on their open side as on the other (clamped to the poles).

    Other layouts are weighted by a dense even grid of the sphere (a Fibonacci lattice): each
    direction gets the share of the grid nearest to it, counting only grid points within
    coverageRadius of it, so that a lone direction next to a gap does not claim the gap.

    coverage is the share of the sphere within coverageRadius of some direction, the radius
    being max(10 degrees, 0.8 * sqrt(4 pi / directions)): 10 degrees for dense sets, and for sparse
    ones a little more than the farthest any point of an evenly spread set of that size is from
    its nearest direction, so that an even set covers all of the sphere.
*/
class SolidAngleWeights
{
public:
    struct Result
    {
        std::vector<double> weights; // sum 1
        double coverage = 0.0;       // 0..1
        bool rings = false;
    };

    /** Degrees; azimuth positive to the left, elevation upwards. */
    static Result compute (const std::vector<double>& azimuth, const std::vector<double>& elevation);

    /** In radians. */
    static double coverageRadius (int directions) noexcept;

    static constexpr int minGridPoints = 20000;
    static constexpr int gridPointsPerDirection = 100;
    static constexpr int maxGridPoints = 500000;
};

} // namespace corvane::monitor
