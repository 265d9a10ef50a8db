// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/BinauralDesigner.h"

#include "monitor/hrtf/AmbixGains.h"
#include "monitor/hrtf/DiffuseEqualiser.h"
#include "monitor/hrtf/FirstOrderFit.h"
#include "monitor/hrtf/HrtfResampler.h"
#include "monitor/hrtf/MirrorSymmetry.h"
#include "monitor/hrtf/OctaveSmoother.h"
#include "monitor/hrtf/RealFft.h"
#include "monitor/hrtf/SetEqualiser.h"
#include "monitor/hrtf/SetLevel.h"
#include "monitor/hrtf/SolidAngleWeights.h"
#include "monitor/hrtf/SpectrumGrid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

namespace corvane::monitor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The design's parameters; tools/design_binaural_filters.py documents and measures them.
    constexpr double crossover = 1500.0; // Hz: least squares below, magnitude least squares above
    // Up to 48 kHz, doubled up to 96 kHz (as the shipped files have them), and doubled again with
    // every doubling of the rate above, so that the filters keep their length in time (and the
    // equaliser its reach into the bass).
    constexpr int baseFftSize = 2048;   // the design grid
    constexpr int baseTaps = 512;       // the filters' length
    constexpr int baseFade = 32;        // the half-Hann fade-out at their end
    constexpr double preDelayMs = 0.75; // room for the ringing before the main impulse: the latency
    // The low band's target interaural phase is scaled from 1 at stretchLow to stretchFactor at
    // stretchHigh and above: it gives back some of the ITD a first-order decode loses.
    constexpr double stretchLow = 100.0, stretchHigh = 600.0, stretchFactor = 1.4;
    constexpr int equaliserRounds = 4;

    // What a set may be.
    constexpr int minDirections = 6;
    constexpr int maxDirections = 20000;
    constexpr long long maxSamples = 16LL << 20;
    constexpr double minRate = 8000.0, maxRate = 768000.0;
    // Target magnitudes kept at once (4 bytes each); a larger set takes several passes.
    constexpr size_t magnitudeBudget = (size_t) 16 << 20;

    std::string hertz (double rate)
    {
        std::ostringstream text;
        text << rate << " Hz";
        return text.str();
    }

    std::string refusal (const HrtfSet& set, double sampleRate)
    {
        const int n = set.numDirections();

        if (!(sampleRate >= minRate && sampleRate <= maxRate))
            return "Filters cannot be designed for " + hertz (sampleRate) + ": the rate must be from 8 kHz to 768 kHz.";

        if (!(set.sampleRate >= minRate && set.sampleRate <= maxRate))
            return "The HRTF set's sample rate (" + hertz (set.sampleRate) + ") is outside 8 kHz to 768 kHz.";

        if (set.taps <= 0 || n == 0)
            return "The HRTF set has no responses.";

        if (n < minDirections)
            return "The HRTF set has " + std::to_string (n) + " directions; the design needs at least " + std::to_string (minDirections) + ".";

        if (n > maxDirections)
            return "The HRTF set has " + std::to_string (n) + " directions; the design takes at most " + std::to_string (maxDirections) + ".";

        if ((long long) n * 2 * set.taps > maxSamples)
            return "The HRTF set is too large to design from (over 16 million samples).";

        if (set.elevation.size() != (size_t) n || set.responses.size() != (size_t) n * 2 * (size_t) set.taps)
            return "The HRTF set's responses do not match its directions.";

        for (int d = 0; d < n; ++d)
        {
            if (!std::isfinite (set.azimuth[(size_t) d]) || !std::isfinite (set.elevation[(size_t) d]))
                return "The HRTF set has a direction that is not a number.";

            if (std::abs (set.elevation[(size_t) d]) > 90.0)
                return "The HRTF set has an elevation outside -90 to 90 degrees.";
        }

        double energy = 0.0;

        for (const float v : set.responses)
        {
            if (!std::isfinite (v))
                return "The HRTF set holds a value that is not a finite number.";

            energy += (double) v * v;
        }

        if (!(energy > 0.0) || !std::isfinite (energy))
            return "The HRTF set's responses are silent.";

        return {};
    }

    FirstOrderFit::Gains mirrored (FirstOrderFit::Gains g) noexcept
    {
        g[1] = -g[1];
        return g;
    }

    /** Sum over the rows of w a a^T (and of the mirror images' too, for an ear that decodes
        both): the ear's decoded diffuse power is F^H Q F. */
    DiffuseEqualiser::Matrix decodeMatrix (const std::vector<FirstOrderFit::Gains>& gains, const std::vector<double>& weights, bool withMirror)
    {
        DiffuseEqualiser::Matrix q {};

        for (size_t d = 0; d < gains.size(); ++d)
        {
            const auto m = mirrored (gains[d]);

            for (size_t i = 0; i < 4; ++i)
                for (size_t j = 0; j < 4; ++j)
                    q[i * 4 + j] += weights[d] * (gains[d][i] * gains[d][j] + (withMirror ? m[i] * m[j] : 0.0));
        }

        return q;
    }

    bool cancelled (const std::atomic<bool>* cancel) noexcept
    {
        return cancel != nullptr && cancel->load (std::memory_order_relaxed);
    }
} // namespace

BinauralDesigner::Result BinauralDesigner::design (const HrtfSet& set, double sampleRate, const std::atomic<bool>* cancel)
{
    Result result;

    if (auto why = refusal (set, sampleRate); !why.empty())
    {
        result.error = std::move (why);
        return result;
    }

    const int n = set.numDirections();
    result.lowestElevation = *std::min_element (set.elevation.begin(), set.elevation.end());
    result.highestElevation = *std::max_element (set.elevation.begin(), set.elevation.end());

    int scale = 1;

    while (48000.0 * scale < sampleRate)
        scale *= 2;

    const int taps = scale * baseTaps;
    const int fade = scale * baseFade;
    const HrtfResampler resampler (set.sampleRate, sampleRate);
    const int responseLength = resampler.outputLength (set.taps);
    // The grid grows for long responses (up to 4 times); what is longer still is cut to it.
    int fftSize = scale * baseFftSize;

    for (const int largest = 4 * fftSize; fftSize < responseLength && fftSize < largest;)
        fftSize *= 2;

    const int used = std::min (responseLength, fftSize);
    const SpectrumGrid grid (fftSize, sampleRate);
    const int bins = grid.bins();
    const int lowBins = grid.binAtOrAbove (crossover);
    // Rounded half to even, as the design program rounds.
    const int delay = (int) std::nearbyint (preDelayMs * 1e-3 * sampleRate);

    const auto weighting = SolidAngleWeights::compute (set.azimuth, set.elevation);
    const auto& weights = weighting.weights;
    result.coverage = weighting.coverage;
    const bool symmetric = MirrorSymmetry::isSymmetric (set);

    std::vector<FirstOrderFit::Gains> gains;

    for (int d = 0; d < n; ++d)
        gains.push_back (ambixGains (set.azimuth[(size_t) d], set.elevation[(size_t) d]));

    // A mirror-image set's left-ear filters see both ears' data (the right ear at a direction is
    // the left ear at its mirror image): the rows are the directions, then their mirror images
    // with the right ear's responses. Any other set fits each ear on its own data.
    std::vector<std::unique_ptr<FirstOrderFit>> fits;

    if (symmetric)
    {
        auto rowGains = gains;
        auto rowWeights = weights;

        for (int d = 0; d < n; ++d)
        {
            rowGains.push_back (mirrored (gains[(size_t) d]));
            rowWeights.push_back (weights[(size_t) d]);
        }

        fits.push_back (std::make_unique<FirstOrderFit> (std::move (rowGains), std::move (rowWeights), bins));
    }
    else
    {
        for (int ear = 0; ear < 2; ++ear)
            fits.push_back (std::make_unique<FirstOrderFit> (gains, weights, bins));
    }

    const auto fitOf = [&] (int ear) -> FirstOrderFit&
    { return *fits[symmetric ? 0 : (size_t) ear]; };
    const auto rowOf = [&] (int d, int ear)
    { return symmetric ? ear * n + d : d; };

    std::vector<double> stretch ((size_t) lowBins);

    for (int k = 0; k < lowBins; ++k)
        stretch[(size_t) k] = std::clamp ((grid.frequency (k) - stretchLow) / (stretchHigh - stretchLow), 0.0, 1.0) * (stretchFactor - 1.0);

    RealFft fft (fftSize);
    std::vector<double> samples ((size_t) used);
    std::vector<std::complex<double>> spectra[2] = { std::vector<std::complex<double>> ((size_t) bins), std::vector<std::complex<double>> ((size_t) bins) };
    std::vector<double> setPower ((size_t) bins, 0.0);
    const int blockBins = (int) std::max<size_t> (1, magnitudeBudget / (2 * (size_t) n));

    // Each pass transforms every response and keeps the magnitudes of one block of bins above
    // the crossover; the first also gathers the least-squares targets and the set's power.
    for (int from = lowBins; from < bins || from == lowBins;)
    {
        const int to = std::min (bins, from + blockBins);
        const bool first = from == lowBins;

        for (auto& fit : fits)
            fit->beginMagnitudes (from, to);

        for (int d = 0; d < n; ++d)
        {
            if (cancelled (cancel))
            {
                result.error = "Cancelled.";
                return result;
            }

            for (int ear = 0; ear < 2; ++ear)
            {
                resampler.process (set.response (d, ear), set.taps, samples.data(), used);
                fft.forward (samples.data(), used, spectra[ear].data());
            }

            const auto& left = spectra[0];
            const auto& right = spectra[1];

            if (first)
            {
                for (int k = 0; k < bins; ++k)
                    setPower[(size_t) k] += weights[(size_t) d] * (std::norm (left[(size_t) k]) + std::norm (right[(size_t) k]));

                for (int k = 0; k < lowBins; ++k)
                {
                    const double half = 0.5 * std::arg (left[(size_t) k] * std::conj (right[(size_t) k])) * stretch[(size_t) k];
                    const auto turn = std::polar (1.0, half);
                    fitOf (0).addTarget (rowOf (d, 0), k, left[(size_t) k] * turn);
                    fitOf (1).addTarget (rowOf (d, 1), k, right[(size_t) k] * std::conj (turn));
                }
            }

            for (int ear = 0; ear < 2; ++ear)
                for (int k = from; k < to; ++k)
                    fitOf (ear).setMagnitude (rowOf (d, ear), k, std::sqrt (std::norm (spectra[ear][(size_t) k])));
        }

        for (auto& fit : fits)
        {
            if (first)
                fit->solveLeastSquares (lowBins);

            if (!fit->solveMagnitudes (cancel))
            {
                result.error = "Cancelled.";
                return result;
            }
        }

        from = to;
    }

    // The pre-delay, then one equaliser for every filter: it gives the decode the set's
    // diffuse field, made flat by the set's own equaliser.
    std::vector<const std::vector<FirstOrderFit::Bin>*> ears;
    std::vector<DiffuseEqualiser::Matrix> matrices;

    for (auto& fit : fits)
    {
        auto& spectrum = fit->spectrum();

        for (int k = 0; k < bins; ++k)
        {
            const auto shift = std::polar (1.0, -2.0 * pi * grid.frequency (k) * delay / sampleRate);

            for (auto& value : spectrum[(size_t) k])
                value *= shift;
        }

        ears.push_back (&spectrum);
        matrices.push_back (decodeMatrix (gains, weights, symmetric));
    }

    std::vector<double> halfPower (setPower);

    for (auto& p : halfPower)
        p *= 0.5;

    const auto setEq = SetEqualiser::design (halfPower, fftSize, sampleRate, SetEqualiser::holdFrequency (set.sampleRate));
    std::vector<double> target ((size_t) bins), equalised ((size_t) bins);

    for (int k = 0; k < bins; ++k)
        equalised[(size_t) k] = setPower[(size_t) k] * std::norm (setEq[(size_t) k]);

    OctaveSmoother (fftSize, sampleRate).apply (equalised.data(), target.data());

    DiffuseEqualiser equaliser (fftSize, sampleRate, taps, fade);
    const auto impulses = equaliser.apply (ears, matrices, target, equaliserRounds, cancel);

    if (impulses.empty())
    {
        result.error = "Cancelled.";
        return result;
    }

    auto& filters = result.filters;
    filters.sampleRate = sampleRate;
    filters.latency = delay;

    // As loud as the built-in set, whatever gain the set was measured at.
    const double levelGain = SetLevel::matchingGain (set, weights);

    for (size_t e = 0; e < impulses.size(); ++e)
    {
        auto& out = e == 0 ? filters.taps : filters.right;

        for (size_t c = 0; c < 4; ++c)
        {
            out[c].resize ((size_t) taps);

            for (int t = 0; t < taps; ++t)
            {
                const double v = impulses[e][c][(size_t) t] * levelGain;

                if (!std::isfinite (v))
                {
                    result.error = "The design failed: the filters are not finite.";
                    result.filters = {};
                    return result;
                }

                out[c][(size_t) t] = (float) v;
            }
        }
    }

    result.ok = true;
    return result;
}

} // namespace corvane::monitor
