// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FieldRender.h"

#include "monitor/hrtf/AmbixGains.h"
#include "monitor/hrtf/SolidAngleWeights.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace corvane::evaluation
{

using monitor::HrtfSet;

namespace
{
    // Builds a scene in two parallel forms: the B-format input for a decoder, and the ear signals
    // made by convolving each source with the HRTF set's own responses. Adding a source writes
    // both at the same gain, and mixing scales both alike, so they keep describing one scene. The
    // transform buffers are members reused by each add(), so calls on one object must not overlap.
    constexpr double pi = 3.14159265358979323846;

    // Smallest power of two holding twice the taps: 512 taps give 1024. A half-size block
    // convolved with the response then fits without wrapping round.
    int transformSize (int taps)
    {
        int size = 2;

        while (size < 2 * taps)
            size *= 2;

        return size;
    }

    void normalise (std::vector<float>& signal)
    {
        double sum = 0.0;

        for (const float v : signal)
            sum += (double) v * v;

        // Brings the RMS to one. A silent or empty signal takes the zero gain, which avoids
        // dividing by zero.
        const double gain = sum > 0.0 ? 1.0 / std::sqrt (sum / (double) signal.size()) : 0.0;

        for (auto& v : signal)
            v = (float) (v * gain);
    }
} // namespace

FieldRender::FieldRender (const HrtfSet& set, int signalLength)
    : reference (set)
    , length (signalLength)
    , fft (transformSize (set.taps))
    , block ((size_t) fft.bins())
    , output ((size_t) fft.size())
{
    for (auto& channel : input)
        channel.assign ((size_t) length, 0.0f);

    // The extra taps leave room for the response's tail after the last input sample.
    for (auto& ear : ears)
        ear.assign ((size_t) (length + set.taps), 0.0f);

    for (auto& h : hrtf)
        h.resize ((size_t) fft.bins());
}

// The largest dot product of unit vectors means the smallest angle, so azimuths 359 and 1 count as
// 2 degrees apart. Equal matches keep the lower index, and an empty set gives 0.
int FieldRender::nearestDirection (const HrtfSet& set, double azimuth, double elevation)
{
    const auto unit = [] (double a, double e)
    {
        const double ar = a * pi / 180.0, er = e * pi / 180.0;
        return std::array<double, 3> { std::cos (ar) * std::cos (er), std::sin (ar) * std::cos (er), std::sin (er) };
    };
    const auto target = unit (azimuth, elevation);
    int best = 0;
    double bestDot = -2.0;

    for (int d = 0; d < set.numDirections(); ++d)
    {
        const auto u = unit (set.azimuth[(size_t) d], set.elevation[(size_t) d]);
        const double dot = u[0] * target[0] + u[1] * target[1] + u[2] * target[2];

        if (dot > bestDot)
            bestDot = dot, best = d;
    }

    return best;
}

void FieldRender::add (const std::vector<float>& signal, int direction, double gain)
{
    const auto g = monitor::ambixGains (reference.azimuth[(size_t) direction], reference.elevation[(size_t) direction]);
    const int n = std::min (length, (int) signal.size());

    for (size_t c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i)
            input[c][(size_t) i] += (float) (gain * g[c] * signal[(size_t) i]);

    for (int ear = 0; ear < 2; ++ear)
        fft.forward (reference.response (direction, ear), reference.taps, hrtf[ear].data());

    // Overlap-add, blocks of half the transform (which is at least twice the taps).
    const int step = fft.size() / 2;
    std::vector<double> samples ((size_t) step);

    for (int start = 0; start < n; start += step)
    {
        const int count = std::min (step, n - start);

        for (int i = 0; i < step; ++i)
            samples[(size_t) i] = i < count ? gain * signal[(size_t) (start + i)] : 0.0;

        fft.forward (samples.data(), step, block.data());

        for (int ear = 0; ear < 2; ++ear)
        {
            // A separate product leaves the block's spectrum intact for the second ear.
            std::vector<std::complex<double>> product (block.size());

            for (size_t k = 0; k < block.size(); ++k)
                product[k] = block[k] * hrtf[ear][k];

            fft.inverse (product.data(), output.data());
            auto& out = ears[(size_t) ear];
            // The convolution yields count + taps - 1 samples. This bound is at most half the
            // transform plus the taps, which stays within the output buffer.
            const int end = std::min ((int) out.size() - start, count + reference.taps);

            for (int i = 0; i < end; ++i)
                out[(size_t) (start + i)] += (float) output[(size_t) i];
        }
    }
}

// Loops run to this object's sizes, so the other render must be at least as long and have at least
// as many taps.
void FieldRender::mix (const FieldRender& other, double gain)
{
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
            input[c][i] += (float) (gain * other.input[c][i]);

    for (size_t ear = 0; ear < 2; ++ear)
        for (size_t i = 0; i < ears[ear].size(); ++i)
            ears[ear][i] += (float) (gain * other.ears[ear][i]);
}

void FieldRender::addDiffuse (unsigned seed)
{
    const auto weights = monitor::SolidAngleWeights::compute (reference.azimuth, reference.elevation).weights;

    // Each direction gets its own noise, and the root turns a power weight into an amplitude: 0.04
    // becomes 0.2. Seeds run upward from the given one, so calls with nearby seeds share noises.
    for (int d = 0; d < reference.numDirections(); ++d)
        add (TestSignals::noise (length, seed + (unsigned) d), d, std::sqrt (weights[(size_t) d]));
}

std::vector<float> TestSignals::noise (int length, unsigned seed)
{
    // A given seed repeats the same noise, though the standard leaves the normal distribution's
    // algorithm to the library.
    std::mt19937 random (seed);
    std::normal_distribution<float> normal;
    std::vector<float> result ((size_t) length);

    for (auto& v : result)
        v = normal (random);

    normalise (result);
    return result;
}

std::vector<float> TestSignals::speechLike (int length, double sampleRate, unsigned seed)
{
    auto result = noise (length, seed);
    // A one-pole low-pass at 500 Hz over a tenth of the white noise: about -6 dB an octave above.
    const double a = std::exp (-2.0 * pi * 500.0 / sampleRate);
    double state = 0.0;

    for (size_t i = 0; i < result.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        state = a * state + (1.0 - a) * result[i];
        // Four pulses a second: zero at t = 0, full at 0.125 s.
        const double syllable = std::pow (0.5 - 0.5 * std::cos (2.0 * pi * 4.0 * t), 2.0);
        // Half of each 2.5 s cycle is clipped to silence. The phase of 0.5 starts the signal
        // inside a phrase, which ends at about 1.05 s; the next begins at about 2.3 s.
        const double phrase = std::max (0.0, std::sin (2.0 * pi * 0.4 * t + 0.5));
        result[i] = (float) ((3.0 * state + 0.1 * result[i]) * syllable * std::sqrt (phrase));
    }

    // Runs after the envelope, so the RMS of one includes the pauses.
    normalise (result);
    return result;
}

} // namespace corvane::evaluation
