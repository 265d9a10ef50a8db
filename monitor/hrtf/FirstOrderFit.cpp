// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/FirstOrderFit.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    using Gram = std::array<double, 10>;

    // Fits four filters per frequency bin so that their sum, weighted by each row's gains, meets
    // that row's target. Low bins are linear: addTarget gathers the right-hand sides and
    // solveLeastSquares solves them. Higher bins have only magnitudes as targets; beginMagnitudes
    // makes room for these, and solveMagnitudes takes each bin's phase from the filters of the bin
    // below. The bin below the magnitude range must therefore be solved first. Both ways end in
    // the same regularised 4 x 4 solve.
    constexpr int entry (int i, int j) noexcept
    {
        // The upper triangle row by row, in 10 entries: (1, 3) is 4 + 3 - 1 = 6, and (3, 1) finds
        // the same one.
        constexpr int rowStart[4] = { 0, 4, 7, 9 };
        return i <= j ? rowStart[i] + j - i : rowStart[j] + i - j;
    }

    /** Solves (g + lambda I) h = rhs, lambda the regularisation times the diagonal's mean, by
        Cholesky: the regularised matrix is positive definite. */
    FirstOrderFit::Bin solve (const Gram& g, const FirstOrderFit::Bin& rhs) noexcept
    {
        // Tied to the diagonal, lambda grows with the weights, so scaling all weights alike leaves
        // the solution unchanged.
        const double lambda = FirstOrderFit::regularisation * 0.25 * (g[entry (0, 0)] + g[entry (1, 1)] + g[entry (2, 2)] + g[entry (3, 3)]);
        double l[4][4] = {};

        for (int j = 0; j < 4; ++j)
        {
            double d = g[entry (j, j)] + lambda;

            for (int k = 0; k < j; ++k)
                d -= l[j][k] * l[j][k];

            // The floor keeps the divisions below defined when the whole matrix is zero.
            l[j][j] = std::sqrt (std::max (d, 1.0e-300));

            for (int i = j + 1; i < 4; ++i)
            {
                double s = g[entry (i, j)];

                for (int k = 0; k < j; ++k)
                    s -= l[i][k] * l[j][k];

                l[i][j] = s / l[j][j];
            }
        }

        FirstOrderFit::Bin y {}, h {};

        // Forward through L for y, then backward through its transpose for h.
        for (int i = 0; i < 4; ++i)
        {
            auto s = rhs[(size_t) i];

            for (int k = 0; k < i; ++k)
                s -= l[i][k] * y[(size_t) k];

            y[(size_t) i] = s / l[i][i];
        }

        for (int i = 3; i >= 0; --i)
        {
            auto s = y[(size_t) i];

            for (int k = i + 1; k < 4; ++k)
                s -= l[k][i] * h[(size_t) k];

            h[(size_t) i] = s / l[i][i];
        }

        return h;
    }
} // namespace

FirstOrderFit::FirstOrderFit (std::vector<Gains> rowGains, std::vector<double> rowWeights, int bins)
    : gains (std::move (rowGains))
    , weights (std::move (rowWeights))
    , filters ((size_t) bins)
    , sums ((size_t) bins)
{
    outer.resize (gains.size());

    // Computed once here because solveMagnitudes needs these products again for each bin, under
    // new weights.
    for (size_t r = 0; r < gains.size(); ++r)
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j)
                outer[r][(size_t) entry (i, j)] = gains[r][(size_t) i] * gains[r][(size_t) j];
}

// Adds to the bin's sum, so each row and bin should be given once, before solveLeastSquares.
void FirstOrderFit::addTarget (int row, int bin, std::complex<double> target) noexcept
{
    const double w = weights[(size_t) row];
    const auto& a = gains[(size_t) row];
    auto& sum = sums[(size_t) bin];

    for (size_t c = 0; c < 4; ++c)
        sum[c] += w * a[c] * target;
}

void FirstOrderFit::solveLeastSquares (int count)
{
    // Gains and weights do not depend on frequency here, so one matrix serves all the bins.
    Gram g {};

    for (size_t r = 0; r < gains.size(); ++r)
        for (size_t e = 0; e < g.size(); ++e)
            g[e] += weights[r] * outer[r][e];

    for (int k = 0; k < count; ++k)
        filters[(size_t) k] = solve (g, sums[(size_t) k]);
}

// Covers bins from up to but not including to, one run of rows per bin. from must be at least 1,
// since the solve reads bin from - 1.
void FirstOrderFit::beginMagnitudes (int from, int to)
{
    magnitudeFrom = from;
    magnitudeTo = to;
    magnitudes.assign ((size_t) (to - from) * gains.size(), 0.0f);
}

bool FirstOrderFit::solveMagnitudes (const std::atomic<bool>* cancel)
{
    const size_t n = gains.size();

    // Bins must go upwards, one after another, as each reads the filters just solved. A cancelled
    // run leaves the remaining bins unsolved.
    for (int k = magnitudeFrom; k < magnitudeTo; ++k)
    {
        if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return false;

        const float* m = magnitudes.data() + (size_t) (k - magnitudeFrom) * n;
        const double loudest = (double) *std::max_element (m, m + n);
        const double floor = magnitudeFloor * loudest;
        const Bin& previous = filters[(size_t) (k - 1)];
        double pr[4], pi[4];

        for (size_t c = 0; c < 4; ++c)
            pr[c] = previous[c].real(), pi[c] = previous[c].imag();

        Gram g {};
        double sr[4] = {}, si[4] = {};

        for (size_t r = 0; r < n; ++r)
        {
            const auto& a = gains[r];
            // The previous bin's decode gives this bin's target its phase.
            const double dr = a[0] * pr[0] + a[1] * pr[1] + a[2] * pr[2] + a[3] * pr[3];
            const double di = a[0] * pi[0] + a[1] * pi[1] + a[2] * pi[2] + a[3] * pi[3];
            const double magnitude = m[r];
            // Dividing by the magnitude lets quiet directions count: above the floor, a row at 0.5
            // weighs four times as much as an equally weighted one at 2. The floor bounds this for
            // rows near silence, and an all-silent bin keeps the plain weights.
            const double w = loudest > 0.0 ? weights[r] / std::max (magnitude, floor) : weights[r];
            const double length = std::sqrt (dr * dr + di * di);
            // Rescales the previous decode to the wanted magnitude: 3 + 4i with magnitude 10 gives
            // 6 + 8i. A decode of zero has no phase, so the target is then real.
            const double tr = length > 0.0 ? magnitude * dr / length : magnitude;
            const double ti = length > 0.0 ? magnitude * di / length : 0.0;
            const auto& o = outer[r];

            for (size_t e = 0; e < 10; ++e)
                g[e] += w * o[e];

            for (size_t c = 0; c < 4; ++c)
            {
                sr[c] += w * a[c] * tr;
                si[c] += w * a[c] * ti;
            }
        }

        filters[(size_t) k] = solve (g, { { { sr[0], si[0] }, { sr[1], si[1] }, { sr[2], si[2] }, { sr[3], si[3] } } });
    }

    return true;
}

} // namespace corvane::monitor
