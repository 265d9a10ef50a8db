// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/HrtfResampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace corvane::monitor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** The modified Bessel function of the first kind, order 0, by its power series (the
        window's arguments stay below 6, where it converges within 30 terms). */
    double besselI0 (double x) noexcept
    {
        const double q = 0.25 * x * x;
        double term = 1.0, sum = 1.0;

        for (int k = 1; k < 60 && term > 1.0e-18 * sum; ++k)
        {
            term *= q / ((double) k * k);
            sum += term;
        }

        return sum;
    }

    double sinc (double x) noexcept
    {
        return x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
    }

    /** The best fraction p/q for value with p and q at most limit (continued fractions). */
    void nearestFraction (double value, int limit, int& p, int& q) noexcept
    {
        long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
        double rest = value;

        for (int i = 0; i < 64; ++i)
        {
            const double whole = std::floor (rest);
            const long long a = (long long) whole;
            const long long p2 = a * p1 + p0, q2 = a * q1 + q0;

            if (p2 > limit || q2 > limit)
                break;

            p0 = p1, q0 = q1, p1 = p2, q1 = q2;

            if (rest - whole < 1.0e-12)
                break;

            rest = 1.0 / (rest - whole);
        }

        p = (int) std::max (1LL, p1);
        q = (int) std::max (1LL, q1);
    }
} // namespace

HrtfResampler::HrtfResampler (double fromRate, double toRate)
{
    const double fromWhole = std::round (fromRate), toWhole = std::round (toRate);

    if (std::abs (fromRate - fromWhole) < 1.0e-9 && std::abs (toRate - toWhole) < 1.0e-9)
    {
        const long long from = (long long) fromWhole, to = (long long) toWhole;
        const long long g = std::gcd (from, to);
        upFactor = (int) std::min<long long> (to / g, 1LL << 30);
        downFactor = (int) std::min<long long> (from / g, 1LL << 30);
    }

    if (upFactor > maxFactor || downFactor > maxFactor || std::abs (fromRate - fromWhole) >= 1.0e-9 || std::abs (toRate - toWhole) >= 1.0e-9)
        nearestFraction (toRate / fromRate, maxFactor, upFactor, downFactor);

    if (upFactor == downFactor)
    {
        upFactor = downFactor = 1;
        return;
    }

    // The low-pass filter, normalised to unit gain at DC, then scaled by up.
    const int maxRate = std::max (upFactor, downFactor);
    const double cutoff = 1.0 / maxRate;
    const double beta = 5.0;
    halfLength = 10 * maxRate;
    const int taps = 2 * halfLength + 1;
    const double alpha = 0.5 * (taps - 1);
    filter.resize ((size_t) taps);

    for (int n = 0; n < taps; ++n)
    {
        const double m = n - alpha;
        const double r = (n - alpha) / alpha;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
        filter[(size_t) n] = cutoff * sinc (cutoff * m) * window;
    }

    const double sum = std::accumulate (filter.begin(), filter.end(), 0.0);

    for (auto& h : filter)
        h = h / sum * upFactor;

    // Zeros before the filter put output sample 0 on input sample 0.
    prePad = downFactor - halfLength % downFactor;
    preRemove = (halfLength + prePad) / downFactor;
}

int HrtfResampler::outputLength (int inputLength) const noexcept
{
    const long long product = (long long) inputLength * upFactor;
    return (int) (product / downFactor + (product % downFactor != 0 ? 1 : 0));
}

void HrtfResampler::process (const float* input, int inputLength, double* output, int outputCount) const noexcept
{
    if (isIdentity())
    {
        for (int i = 0; i < outputCount; ++i)
            output[i] = i < inputLength ? (double) input[i] : 0.0;

        return;
    }

    // Output i is sum over n of x[n] h[t - n up], t = (i + preRemove) down - prePad, for the n
    // that put the filter's index inside it.
    const long long last = 2LL * halfLength;

    for (int i = 0; i < outputCount; ++i)
    {
        const long long t = ((long long) i + preRemove) * downFactor - prePad;
        const long long firstN = std::max (0LL, t - last <= 0 ? 0LL : (t - last + upFactor - 1) / upFactor);
        const long long lastN = std::min ((long long) inputLength - 1, t < 0 ? -1LL : t / upFactor);
        double sum = 0.0;

        for (long long n = firstN; n <= lastN; ++n)
            sum += (double) input[n] * filter[(size_t) (t - n * upFactor)];

        output[i] = sum;
    }
}

HrtfSet HrtfResampler::resample (const HrtfSet& set, double toRate) const
{
    HrtfSet result;
    result.sampleRate = toRate;
    result.azimuth = set.azimuth;
    result.elevation = set.elevation;
    result.name = set.name;
    result.taps = outputLength (set.taps);
    result.responses.resize ((size_t) set.numDirections() * 2 * (size_t) result.taps);
    std::vector<double> buffer ((size_t) result.taps);

    for (int d = 0; d < set.numDirections(); ++d)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            process (set.response (d, ear), set.taps, buffer.data(), result.taps);
            std::transform (buffer.begin(), buffer.end(), result.response (d, ear), [] (double v)
                            { return (float) v; });
        }
    }

    return result;
}

} // namespace corvane::monitor
