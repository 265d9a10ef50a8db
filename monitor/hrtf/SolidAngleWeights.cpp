// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/SolidAngleWeights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace corvane::monitor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double degree = pi / 180.0;
    // Elevations closer than this are one ring.
    constexpr double ringTolerance = 0.01;

    using Vector = std::array<double, 3>;

    Vector unitVector (double azimuthRadians, double elevationRadians) noexcept
    {
        return { std::cos (azimuthRadians) * std::cos (elevationRadians), std::sin (azimuthRadians) * std::cos (elevationRadians), std::sin (elevationRadians) };
    }

    struct Ring
    {
        double elevation = 0.0;
        std::vector<int> members;
    };

    std::vector<Ring> findRings (const std::vector<double>& elevation)
    {
        std::vector<int> order ((size_t) elevation.size());
        std::iota (order.begin(), order.end(), 0);
        std::stable_sort (order.begin(), order.end(), [&] (int a, int b)
                          { return elevation[(size_t) a] < elevation[(size_t) b]; });
        std::vector<Ring> rings;

        for (const int d : order)
        {
            const double e = elevation[(size_t) d];

            if (rings.empty() || e - rings.back().elevation > ringTolerance)
                rings.push_back ({ e, {} });

            rings.back().members.push_back (d);
        }

        return rings;
    }

    /** A pole, or azimuths spread round the ring with no gap wider than two even steps. */
    bool isEvenRing (const Ring& ring, const std::vector<double>& azimuth)
    {
        if (std::abs (ring.elevation) >= 90.0 - ringTolerance)
            return true;

        const int n = (int) ring.members.size();

        if (n < 3)
            return false;

        std::vector<double> angles;

        for (const int d : ring.members)
        {
            const double a = std::fmod (azimuth[(size_t) d], 360.0);
            angles.push_back (a < 0.0 ? a + 360.0 : a);
        }

        std::sort (angles.begin(), angles.end());
        double widest = angles.front() + 360.0 - angles.back();

        for (size_t i = 1; i < angles.size(); ++i)
            widest = std::max (widest, angles[i] - angles[i - 1]);

        return widest <= 2.0 * 360.0 / n + 1.0e-6;
    }

    std::vector<double> ringWeights (const std::vector<Ring>& rings, size_t directions)
    {
        std::vector<double> weights (directions, 0.0);
        const size_t count = rings.size();

        for (size_t r = 0; r < count; ++r)
        {
            const double e = rings[r].elevation;
            double low = -90.0, high = 90.0;

            if (count > 1)
            {
                const double below = r > 0 ? rings[r - 1].elevation : e - (rings[r + 1].elevation - e);
                const double above = r + 1 < count ? rings[r + 1].elevation : e + (e - rings[r - 1].elevation);
                low = std::max (-90.0, 0.5 * (e + below));
                high = std::min (90.0, 0.5 * (e + above));
            }

            const double share = 2.0 * pi * (std::sin (high * degree) - std::sin (low * degree)) / (double) rings[r].members.size();

            for (const int d : rings[r].members)
                weights[(size_t) d] = share;
        }

        return weights;
    }

    /** The nearest direction to a point within a radius, searching outwards in elevation
        (no direction is nearer than its difference in elevation). */
    class NearestDirection
    {
    public:
        NearestDirection (const std::vector<double>& azimuth, const std::vector<double>& elevation)
        {
            const size_t n = azimuth.size();
            order.resize (n);
            std::iota (order.begin(), order.end(), 0);
            std::sort (order.begin(), order.end(), [&] (int a, int b)
                       { return elevation[(size_t) a] < elevation[(size_t) b]; });

            for (const int d : order)
            {
                sortedElevation.push_back (elevation[(size_t) d] * degree);
                vectors.push_back (unitVector (azimuth[(size_t) d] * degree, elevation[(size_t) d] * degree));
            }
        }

        /** The direction's index, or -1 when none is within radius. */
        int find (const Vector& point, double pointElevation, double radius) const noexcept
        {
            const auto start = (size_t) (std::lower_bound (sortedElevation.begin(), sortedElevation.end(), pointElevation) - sortedElevation.begin());
            double bestDot = std::cos (radius), bestAngle = radius;
            int best = -1;

            const auto consider = [&] (size_t i)
            {
                const auto& v = vectors[i];
                const double dot = v[0] * point[0] + v[1] * point[1] + v[2] * point[2];

                if (dot > bestDot || (best < 0 && dot >= bestDot))
                {
                    bestDot = dot;
                    bestAngle = std::acos (std::min (1.0, dot));
                    best = (int) i;
                }
            };

            for (size_t i = start; i < vectors.size() && sortedElevation[i] - pointElevation <= bestAngle; ++i)
                consider (i);

            for (size_t i = start; i-- > 0 && pointElevation - sortedElevation[i] <= bestAngle;)
                consider (i);

            return best < 0 ? -1 : order[(size_t) best];
        }

    private:
        std::vector<int> order;
        std::vector<double> sortedElevation;
        std::vector<Vector> vectors;
    };
} // namespace

double SolidAngleWeights::coverageRadius (int directions) noexcept
{
    return std::max (10.0 * degree, 0.8 * std::sqrt (4.0 * pi / std::max (1, directions)));
}

SolidAngleWeights::Result SolidAngleWeights::compute (const std::vector<double>& azimuth, const std::vector<double>& elevation)
{
    Result result;
    const size_t n = azimuth.size();

    if (n == 0)
        return result;

    const auto rings = findRings (elevation);
    result.rings = std::all_of (rings.begin(), rings.end(), [&] (const Ring& ring)
                                { return isEvenRing (ring, azimuth); });

    const NearestDirection nearest (azimuth, elevation);
    const double radius = coverageRadius ((int) n);
    const int gridPoints = (int) std::clamp<long long> ((long long) gridPointsPerDirection * (long long) n, minGridPoints, maxGridPoints);
    const double goldenAngle = pi * (3.0 - std::sqrt (5.0));
    std::vector<double> counts (n, 0.0);
    int covered = 0;

    for (int i = 0; i < gridPoints; ++i)
    {
        const double z = 1.0 - (2.0 * i + 1.0) / gridPoints;
        const double e = std::asin (z);
        const int d = nearest.find (unitVector (goldenAngle * i, e), e, radius);

        if (d >= 0)
        {
            counts[(size_t) d] += 1.0;
            ++covered;
        }
    }

    result.coverage = (double) covered / gridPoints;
    result.weights = result.rings ? ringWeights (rings, n) : counts;
    const double total = std::accumulate (result.weights.begin(), result.weights.end(), 0.0);

    for (auto& w : result.weights)
        w = total > 0.0 ? w / total : 1.0 / (double) n;

    return result;
}

} // namespace corvane::monitor
