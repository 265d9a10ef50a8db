// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/sharp/DirectionTable.h"

#include "monitor/hrtf/DecoderMeasures.h"
#include "monitor/hrtf/HrtfResampler.h"
#include "monitor/hrtf/OctaveSmoother.h"
#include "monitor/hrtf/RealFft.h"
#include "monitor/hrtf/SetEqualiser.h"
#include "monitor/hrtf/SolidAngleWeights.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace corvane::monitor
{

namespace
{
    // Turns a measured HRTF set into magnitudes per direction, ear and frequency bin, an ITD per
    // direction and a lookup grid over the sphere. The constructor brings the set to the wanted
    // sample rate, equalises it and scales it to the given diffuse power, then fills the grid with
    // the closest directions to each cell's centre. nearest() reads only that finished grid and
    // the unit vectors, and returns three directions with weights. One direction index serves the
    // magnitudes, the ITDs and the unit vectors alike, so their order must stay the same.
    constexpr double pi = 3.14159265358979323846;

    std::array<double, 3> unitVector (double azimuthDegrees, double elevationDegrees) noexcept
    {
        const double a = azimuthDegrees * (pi / 180.0), e = elevationDegrees * (pi / 180.0);
        return { std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e) };
    }

    double dot (const std::array<double, 3>& a, const std::array<double, 3>& b) noexcept
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

} // namespace

DirectionTable::DirectionTable (const HrtfSet& original, double sampleRate, int fftSize, const std::vector<double>& diffusePower)
{
    const HrtfResampler resampler (original.sampleRate, sampleRate);
    const HrtfSet set = resampler.isIdentity() ? original : resampler.resample (original, sampleRate);
    const int n = set.numDirections();
    RealFft transform (fftSize);
    numBins = transform.bins();
    const auto weights = SolidAngleWeights::compute (set.azimuth, set.elevation).weights;

    // Laid out by direction, then ear, then bin, as the final table is: direction 3, ear 1 starts
    // at 7 * numBins.
    std::vector<double> magnitude ((size_t) n * 2 * (size_t) numBins);
    std::vector<double> power ((size_t) numBins, 0.0);
    std::vector<std::complex<double>> spectrum ((size_t) numBins);

    for (int d = 0; d < n; ++d)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            transform.forward (set.response (d, ear), set.taps, spectrum.data());
            double* m = magnitude.data() + ((size_t) d * 2 + (size_t) ear) * (size_t) numBins;

            for (int k = 0; k < numBins; ++k)
            {
                m[k] = std::abs (spectrum[(size_t) k]);
                // Half of each ear's power, so that the two ears count as their mean.
                power[(size_t) k] += weights[(size_t) d] * 0.5 * m[k] * m[k];
            }
        }
    }

    // Equalised as the linear decode is, then matched to its diffuse field band by band.
    const auto equaliser = SetEqualiser::design (power, fftSize, sampleRate, SetEqualiser::holdFrequency (original.sampleRate));
    std::vector<double> equalisedPower ((size_t) numBins, 0.0);

    for (int d = 0; d < n; ++d)
        for (int ear = 0; ear < 2; ++ear)
        {
            double* m = magnitude.data() + ((size_t) d * 2 + (size_t) ear) * (size_t) numBins;

            for (int k = 0; k < numBins; ++k)
            {
                m[k] *= std::abs (equaliser[(size_t) k]);
                // Summed afresh, since the match below has to compare the power after the
                // equaliser.
                equalisedPower[(size_t) k] += weights[(size_t) d] * 0.5 * m[k] * m[k];
            }
        }

    const OctaveSmoother smoother (fftSize, sampleRate);
    std::vector<double> ours ((size_t) numBins), target ((size_t) numBins);
    // Both sides are smoothed before the division, so the match follows broad bands and not single
    // bins. diffusePower must have one value for each bin of this fftSize.
    smoother.apply (equalisedPower.data(), ours.data());
    smoother.apply (diffusePower.data(), target.data());

    table.resize (magnitude.size());

    for (int d = 0; d < n; ++d)
        for (int ear = 0; ear < 2; ++ear)
        {
            const size_t first = ((size_t) d * 2 + (size_t) ear) * (size_t) numBins;

            for (int k = 0; k < numBins; ++k)
            {
                // The ratio is of powers and the factor is for magnitudes, hence the root: four
                // times the power gives a factor of 2. It is shared by all directions and both
                // ears, so their differences survive. A bin without power becomes 0 instead of
                // dividing by zero.
                const double match = ours[(size_t) k] > 0.0 ? std::sqrt (target[(size_t) k] / ours[(size_t) k]) : 0.0;
                table[first + (size_t) k] = (float) (magnitude[first + (size_t) k] * match);
            }
        }

    // The ITD by the whitened cross-correlation.
    DecoderMeasures measures (sampleRate);

    for (int d = 0; d < n; ++d)
        itds.push_back (measures.itd (set.response (d, HrtfSet::left), set.response (d, HrtfSet::right), set.taps) * sampleRate);

    buildGrid (set);
}

void DirectionTable::buildGrid (const HrtfSet& set)
{
    for (int d = 0; d < set.numDirections(); ++d)
        units.push_back (unitVector (set.azimuth[(size_t) d], set.elevation[(size_t) d]));

    // Columns go round the circle, but rows need one more to include both poles: a step of 5 would
    // give 72 columns and 37 rows.
    gridColumns = 360 / gridStep;
    gridRows = 180 / gridStep + 1;
    grid.resize ((size_t) gridColumns * (size_t) gridRows);
    std::vector<std::pair<double, int>> order (units.size());

    for (int row = 0; row < gridRows; ++row)
        for (int column = 0; column < gridColumns; ++column)
        {
            const auto centre = unitVector (column * gridStep, row * gridStep - 90.0);

            for (size_t d = 0; d < units.size(); ++d)
                order[d] = { -dot (centre, units[d]), (int) d };

            const size_t kept = std::min ((size_t) candidates, order.size());
            std::partial_sort (order.begin(), order.begin() + (long) kept, order.end());
            auto& cell = grid[(size_t) row * (size_t) gridColumns + (size_t) column];

            // A set with fewer directions than candidates repeats its last: two directions fill a
            // cell as a, b, b and so on. Repeats are therefore adjacent, which nearest() relies on
            // to skip them.
            for (size_t i = 0; i < (size_t) candidates; ++i)
                cell[i] = order[std::min (i, kept - 1)].second;
        }
}

DirectionTable::Neighbours DirectionTable::nearest (double x, double y, double z) const noexcept
{
    const double length = std::sqrt (x * x + y * y + z * z);
    // The input may have any length; a zero vector counts as straight ahead.
    const std::array<double, 3> u = length > 0.0 ? std::array<double, 3> { x / length, y / length, z / length }
                                                 : std::array<double, 3> { 1.0, 0.0, 0.0 };
    double azimuth = std::atan2 (u[1], u[0]) * (180.0 / pi);
    const double elevation = std::asin (std::clamp (u[2], -1.0, 1.0)) * (180.0 / pi);

    if (azimuth < 0.0)
        azimuth += 360.0;

    // The remainder closes the circle: with a step of 5, azimuth 359 rounds to column 72, which is
    // column 0.
    const int column = (int) std::lround (azimuth / gridStep) % gridColumns;
    const int row = std::clamp ((int) std::lround ((elevation + 90.0) / gridStep), 0, gridRows - 1);
    const auto& cell = grid[(size_t) row * (size_t) gridColumns + (size_t) column];

    // The three closest of the cell's candidates (distinct ones: a small set repeats its last).
    std::array<double, 3> best { -2.0, -2.0, -2.0 };
    Neighbours result;
    // Places left unfilled still hold a valid index, with weight 0.
    result.direction = { cell[0], cell[0], cell[0] };

    for (int i = 0; i < candidates; ++i)
    {
        if (i > 0 && cell[(size_t) i] == cell[(size_t) i - 1])
            continue;

        // Ranked again, because the cell's order holds for its centre and not for this direction.
        double c = dot (u, units[(size_t) cell[(size_t) i]]);
        int d = cell[(size_t) i];

        for (size_t j = 0; j < 3; ++j)
            if (c > best[j])
            {
                // The displaced entry moves on to the next place: 0.85 put into 0.9, 0.8, 0.7
                // leaves 0.9, 0.85, 0.8.
                std::swap (c, best[j]);
                std::swap (d, result.direction[j]);
            }
    }

    // Angles by their chords (within 0.2 % of them up to 12 degrees, where weights matter).
    const auto angle = [] (double cosine) noexcept
    { return std::sqrt (std::max (0.0, 2.0 * (1.0 - cosine))); };

    // Practically on a measured direction, or only one exists: it takes all the weight. This also
    // keeps the inverses below from dividing by zero. No cosine is below -1, so under -1.5 means
    // an empty place.
    if (angle (best[0]) < 1.0e-3 || best[1] < -1.5)
    {
        result.weight = { 1.0f, 0.0f, 0.0f };
        return result;
    }

    std::array<double, 3> inverse {};
    double sum = 0.0;

    for (size_t j = 0; j < 3; ++j)
    {
        // Closer directions weigh more: chords of 0.1, 0.2 and 0.2 give 10, 5 and 5, hence weights
        // 0.5, 0.25 and 0.25.
        inverse[j] = best[j] < -1.5 ? 0.0 : 1.0 / angle (best[j]);
        sum += inverse[j];
    }

    for (size_t j = 0; j < 3; ++j)
        result.weight[j] = (float) (inverse[j] / sum);

    return result;
}

} // namespace corvane::monitor
