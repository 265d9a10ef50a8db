// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/MirrorSymmetry.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace corvane::monitor
{

namespace
{
    // Decides whether a set's left and right ears mirror each other. Directions become unit
    // vectors, which are put into a hash grid so that the search for each one's mirror looks at 27
    // small cells instead of the whole set. The left response at a direction is then compared with
    // the right response at its mirror, and the first direction without a match or with too large
    // a difference ends the test. A set without directions passes.
    constexpr double pi = 3.14159265358979323846;

    using Vector = std::array<double, 3>;

    Vector unitVector (double azimuthDegrees, double elevationDegrees) noexcept
    {
        const double a = azimuthDegrees * pi / 180.0, e = elevationDegrees * pi / 180.0;
        return { std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e) };
    }

    /** Directions by cells of a cube grid a little wider than the tolerance: a direction's
        match is in its cell or a neighbouring one. */
    class DirectionIndex
    {
    public:
        // Keeps a reference to the vectors, not a copy: they must outlive the index and stay
        // unchanged, as the cells hold positions in them.
        DirectionIndex (const std::vector<Vector>& vectors, double chord)
            : points (vectors)
            , tolerance (chord)
            , cell (2.0 * chord)
        {
            for (size_t d = 0; d < points.size(); ++d)
                cells[key (cellOf (points[d]))].push_back ((int) d);
        }

        // Returns the first direction met within the tolerance, not the nearest, or -1. Cells are
        // two tolerances wide, so a match lies at most one cell away on each axis.
        int find (const Vector& v) const
        {
            const auto c = cellOf (v);

            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz)
                        if (const int d = match (v, { c[0] + dx, c[1] + dy, c[2] + dz }); d >= 0)
                            return d;

            return -1;
        }

    private:
        using Cell = std::array<int64_t, 3>;

        Cell cellOf (const Vector& v) const noexcept
        {
            return { (int64_t) std::floor (v[0] / cell), (int64_t) std::floor (v[1] / cell), (int64_t) std::floor (v[2] / cell) };
        }

        // The offset makes each coordinate non-negative and below 2^21, so the three take 21 bits
        // each and cells never share a key.
        static uint64_t key (const Cell& c) noexcept
        {
            // Cells span at most +-1/cell (under 2^20) per axis.
            return ((uint64_t) (c[0] + (1 << 20)) << 42) | ((uint64_t) (c[1] + (1 << 20)) << 21) | (uint64_t) (c[2] + (1 << 20));
        }

        int match (const Vector& v, const Cell& c) const
        {
            const auto found = cells.find (key (c));

            if (found == cells.end())
                return -1;

            for (const int d : found->second)
            {
                const auto& p = points[(size_t) d];
                const double dx = p[0] - v[0], dy = p[1] - v[1], dz = p[2] - v[2];

                if (dx * dx + dy * dy + dz * dz <= tolerance * tolerance)
                    return d;
            }

            return -1;
        }

        const std::vector<Vector>& points;
        double tolerance, cell;
        std::unordered_map<uint64_t, std::vector<int>> cells;
    };
} // namespace

bool MirrorSymmetry::isSymmetric (const HrtfSet& set)
{
    const int n = set.numDirections();
    std::vector<Vector> vectors;

    for (int d = 0; d < n; ++d)
        vectors.push_back (unitVector (set.azimuth[(size_t) d], set.elevation[(size_t) d]));

    // The angle as a straight-line distance between unit vectors: 0.01 degrees gives about
    // 1.745e-4.
    const double chord = 2.0 * std::sin (0.5 * directionTolerance * pi / 180.0);
    const DirectionIndex index (vectors, chord);

    for (int d = 0; d < n; ++d)
    {
        const auto& v = vectors[(size_t) d];
        // Negating y negates the azimuth. A direction in the median plane has y near 0 and may
        // find itself, so its own two ears are compared.
        const int m = index.find ({ v[0], -v[1], v[2] });

        if (m < 0)
            return false;

        const float* left = set.response (d, HrtfSet::left);
        const float* right = set.response (m, HrtfSet::right);
        double difference = 0.0, energy = 0.0;

        for (int t = 0; t < set.taps; ++t)
        {
            const double l = left[t], r = right[t];
            difference += (l - r) * (l - r);
            energy += 0.5 * (l * l + r * r);
        }

        // Energy is the mean of the two ears'. Single taps of 1 and 1.001 differ by 1e-6 against
        // about 1.001e-6 allowed and pass; 1 and 1.01 fail. Two silent responses give 0 > 0 and
        // pass.
        if (difference > responseTolerance * energy)
            return false;
    }

    return true;
}

} // namespace corvane::monitor
