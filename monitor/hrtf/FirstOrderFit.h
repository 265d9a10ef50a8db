// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <atomic>
#include <complex>
#include <vector>

namespace corvane::monitor
{

/** Fits four filters (W Y Z X) per frequency bin to one ear's responses over a set of
    directions: each row is a direction's encoder gains, its solid-angle weight and its target.

    Below the crossover, least squares of the complex targets: add every row's target with
    addTarget, then solveLeastSquares. Above it, magnitude least squares: each bin's target
    magnitudes take the phase of the previous bin's decode, and each row's weight is divided by
    its target's magnitude (relative errors, so the quiet ear counts as much as the loud one).

    Every 4x4 solve is regularised (Tikhonov, regularisation times the mean of the Gram
    matrix's diagonal), so that a set covering part of the sphere, a single ring or a plane
    leaves nothing singular; for a whole or nearly whole sphere it moves nothing measurably.
*/
class FirstOrderFit
{
public:
    using Gains = std::array<double, 4>;
    using Bin = std::array<std::complex<double>, 4>;

    FirstOrderFit (std::vector<Gains> rowGains, std::vector<double> rowWeights, int bins);

    int rows() const noexcept { return (int) gains.size(); }

    void addTarget (int row, int bin, std::complex<double> target) noexcept;

    /** Bins 0 .. count - 1 from the targets added. */
    void solveLeastSquares (int count);

    /** Makes room for the target magnitudes of bins from .. to - 1. */
    void beginMagnitudes (int from, int to);
    void setMagnitude (int row, int bin, double magnitude) noexcept { magnitudes[(size_t) (bin - magnitudeFrom) * gains.size() + (size_t) row] = (float) magnitude; }

    /** Bins from .. to - 1 of beginMagnitudes, continuing from bin from - 1 (solved before).
        False when cancel was set. */
    bool solveMagnitudes (const std::atomic<bool>* cancel);

    const std::vector<Bin>& spectrum() const noexcept { return filters; }
    std::vector<Bin>& spectrum() noexcept { return filters; }

    static constexpr double regularisation = 1.0e-6;
    // Targets quieter than this share of the bin's loudest count as that loud.
    static constexpr double magnitudeFloor = 1.0e-3;

private:
    std::vector<Gains> gains;
    std::vector<double> weights;
    std::vector<std::array<double, 10>> outer; // each row's a a^T, upper triangle row by row
    std::vector<Bin> filters, sums;
    std::vector<float> magnitudes;
    int magnitudeFrom = 0, magnitudeTo = 0;
};

} // namespace corvane::monitor
